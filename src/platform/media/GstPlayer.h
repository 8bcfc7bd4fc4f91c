#pragma once

#include "platform/media/EqualizerFeed.h"
#include "platform/media/LocalMediaInput.h"
#include "platform/media/Player.h"

#include <QTimer>

#include <memory>
#include <optional>

namespace varnel::media {

// Player over one GStreamer playbin:
//   video-filter  videoflip video-direction=auto ! videobalance
//   video-sink    videoconvert n-threads=0 ! video/x-raw,format=RGBA ! appsink → FrameSlot
//   audio-filter  audioconvert ! equalizer-nbands num-bands=10 ! volume   (the equaliser tap)
//   audio-sink    autoaudiosink, or a clocked fakesink (asked for, or when no sound output works)
// Bus messages and sink callbacks arrive on GStreamer's threads and become queued calls on
// the main thread in one place, tagged with the load they belong to; calls of an earlier
// load are dropped.
// The file is read as itself only (media::local_input): opened without blocking and checked
// to be a regular file that keeps its media in itself before playbin sees it, never followed
// as a list or a redirect. A file that can't be opened, can't be decoded or has neither sound
// nor picture fails; a failed load stays paused.
class GstPlayer final : public Player {
    Q_OBJECT
public:
    struct Options {
        bool silentAudio = false;   // fakesink in place of the sound card (tests)
        bool unsynced = false;      // frames as fast as they decode (benchmarks)
        const EqualizerFeed* equalizer = nullptr; // must outlive the player
        QString audioCapturePath;   // the sound into this WAV file (32-bit float), not a device (tests)
    };

    explicit GstPlayer(Options options, QObject* parent = nullptr);
    explicit GstPlayer(QObject* parent = nullptr);
    ~GstPlayer() override;

    void setSource(const QString& path) override;
    QString source() const override { return m_source; }
    void play() override;
    void pause() override;
    double rate() const override { return m_playing ? 1.0 : 0.0; }
    double currentTime() const override;
    std::optional<double> duration() const override;
    void seek(double seconds) override;
    void setVolume(double volume) override;
    double volume() const override { return m_volume; }
    void setPictureBalance(const PictureBalance& balance) override;
    std::optional<QSize> naturalSize() const override { return m_naturalSize; }
    FrameSlot& frames() override { return m_frames; }

    // Frames that reached the slot since the last load (benchmarks).

    struct Pipeline;
    struct Bridge;

private:
    friend struct Bridge;
    void handleAsyncDone(quint64 load);
    void handleEndOfStream(quint64 load);
    void handleError(quint64 load, const QString& message);
    void handleNaturalSize(quint64 load, QSize size);
    void handleDurationChanged(quint64 load);
    void setPlaying(bool playing);
    void emitTick();
    void applySeek(double seconds);

    Options m_options;
    FrameSlot m_frames;
    std::unique_ptr<Pipeline> m_pipeline;
    std::shared_ptr<Bridge> m_bridge;
    QTimer m_ticker;
    QString m_source;
    std::optional<local_input::CheckedFile> m_file; // the loaded file, read by playbin through its descriptor
    quint64 m_load = 0;
    bool m_playing = false;
    bool m_atEnd = false;
    bool m_prerolled = false;
    bool m_failed = false;
    std::optional<double> m_pendingSeek;
    bool m_seekInFlight = false;
    mutable double m_lastPosition = 0; // the last position GStreamer answered, or the seek target
    mutable std::optional<double> m_duration;
    double m_volume = 1.0;
    PictureBalance m_balance;
    std::optional<QSize> m_naturalSize;
};

} // namespace varnel::media
