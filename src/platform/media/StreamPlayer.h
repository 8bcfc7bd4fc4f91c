#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace varnel::media {

// Plays one internet audio stream (an ICY/HTTP stream or an HLS playlist), sound only. One
// implementation runs GStreamer (GstStreamPlayer), one is driven by tests (TestStreamPlayer).
// A player serves one stream for its whole life: the radio makes a new one per station, so
// nothing of an earlier stream (title, readiness, error, equaliser flag) can reach the next.
//
// Threads: main thread only; signals are emitted on it.
class StreamPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens `url` and plays it. Call once.
    virtual void play(const QUrl& url) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // A live stream jumps to the end of its seekable range (the live edge); a stream that
    // cannot seek stays where it is.
    virtual void seekToLiveEdge() = 0;

    // 0…1; a value outside is clamped, a non-finite one is 1.
    virtual void setVolume(double volume) = 0;
    virtual double volume() const = 0;
    // True once the stream's sound flows through the equaliser.
    virtual bool isEqualizerActive() const = 0;

signals:
    // The stream opened (once).
    void ready();
    // The stream failed: the first error's text. Nothing more follows.
    void failed(const QString& message);
    // A finite stream played to its end (once). Resuming then starts it from the beginning.
    void ended();
    // The stream announced a title (ICY StreamTitle, ID3 in HLS); never empty.
    void titleChanged(const QString& title);
    void equalizerActiveChanged(bool active);
};

} // namespace varnel::media
