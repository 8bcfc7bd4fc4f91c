#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace varnel {

// Something that plays and that the shared transport controls drive: the music player, the
// radio player and the video session (through an adapter). The now-playing hub forwards every
// read and command to the active one. Main thread only.
//
// An implementation emits transportChanged() after every change of what it publishes (title,
// playing flag, position, volume, …); the hub re-publishes it.
class TransportSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Main line: track title, station name or video title; nullopt when nothing is loaded.
    virtual std::optional<QString> title() const = 0;
    // Second line: artist, radio status, or the video's folder and queue position.
    virtual std::optional<QString> subtitle() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool canSeek() const = 0;
    virtual bool canPrevious() const = 0;
    virtual bool canNext() const = 0;
    virtual double positionSeconds() const = 0;
    // 0 for a live stream or when nothing is loaded.
    virtual double durationSeconds() const = 0;
    // 0…1, the source's own volume.
    virtual double volume() const = 0;
    // The source clamps and stores the value itself.
    virtual void setVolume(double volume) = 0;

    virtual void togglePlayPause() = 0;
    virtual void previous() = 0;
    virtual void next() = 0;
    virtual void seek(double seconds) = 0;

signals:
    void transportChanged();
};

// Stands in for a player that is not part of the build yet: nothing loaded, nothing enabled,
// every command ignored.
class IdleTransportSource final : public TransportSource {
    Q_OBJECT
public:
    using TransportSource::TransportSource;

    std::optional<QString> title() const override { return std::nullopt; }
    std::optional<QString> subtitle() const override { return std::nullopt; }
    bool isPlaying() const override { return false; }
    bool canSeek() const override { return false; }
    bool canPrevious() const override { return false; }
    bool canNext() const override { return false; }
    double positionSeconds() const override { return 0; }
    double durationSeconds() const override { return 0; }
    double volume() const override { return 0; }
    void setVolume(double) override {}
    void togglePlayPause() override {}
    void previous() override {}
    void next() override {}
    void seek(double) override {}
};

} // namespace varnel
