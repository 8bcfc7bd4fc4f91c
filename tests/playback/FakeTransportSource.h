/*
 * Stands in for a player behind the TransportSource interface. Tests set the public fields, which
 * the getters hand back as they are, and then compare the command list with what they expect.
 * Setting a field signals nothing; a test calls announce() when it wants observers to hear of a
 * change.
 */
#pragma once

#include "playback/TransportSource.h"

#include <QStringList>

namespace varnel::test {

// A transport source that records the commands it receives.
class FakeTransportSource final : public TransportSource {
    Q_OBJECT
public:
    explicit FakeTransportSource(QString name)
        : m_name(std::move(name))
    {
    }

    std::optional<QString> titleValue;
    std::optional<QString> subtitleValue;
    bool playing = false;
    bool seekable = true;
    bool hasPrevious = true;
    bool hasNext = true;
    double position = 0;
    double duration = 0;
    double volumeValue = 0.5;
    QStringList commands;

    std::optional<QString> title() const override { return titleValue; }
    std::optional<QString> subtitle() const override { return subtitleValue; }
    bool isPlaying() const override { return playing; }
    bool canSeek() const override { return seekable; }
    bool canPrevious() const override { return hasPrevious; }
    bool canNext() const override { return hasNext; }
    double positionSeconds() const override { return position; }
    double durationSeconds() const override { return duration; }
    double volume() const override { return volumeValue; }
    // Stores the value unclamped, so a test sees exactly what the caller wrote.
    void setVolume(double volume) override { volumeValue = volume; }
    void togglePlayPause() override { commands << m_name + ":toggle"; }
    void previous() override { commands << m_name + ":previous"; }
    void next() override { commands << m_name + ":next"; }
    // Recorded even when seekable is false, which shows whether a caller forwarded the command.
    // The number is written in short form, so 12.5 gives "seek 12.5" and 30 gives "seek 30".
    void seek(double seconds) override { commands << m_name + ":seek " + QString::number(seconds); }

    void announce() { emit transportChanged(); }

private:
    QString m_name;
};

} // namespace varnel::test
