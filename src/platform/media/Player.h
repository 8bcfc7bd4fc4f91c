#pragma once

#include "platform/media/FrameSlot.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <cmath>
#include <optional>

namespace varnel::media {

// Seek targets are whole 600ths of a second, the grain the editor's timeline and trim stop
// compute in; negative and non-finite targets are 0.
inline double seekTarget(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? std::round(seconds * 600) / 600 : 0.0;
}

// The picture filter's values, in the units of GStreamer's videobalance: brightness -1…1
// (0 neutral), contrast and saturation 0…2 (1 neutral).
struct PictureBalance {
    double brightness = 0;
    double contrast = 1;
    double saturation = 1;
    friend bool operator==(const PictureBalance&, const PictureBalance&) = default;
};

// Plays one media file at a time, with its picture in a FrameSlot. One implementation runs
// GStreamer (GstPlayer), one a manual clock for tests (TestPlayer).
//
// The rate is the target: 1 while asked to play, 0 while paused. An item that plays to its
// end emits endOfItem() and pauses there; play() from the end starts again at 0.
//
// Threads: main thread only; signals are emitted on it.
class Player : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Replaces the item; paused at 0 until play(). An empty path unloads.
    virtual void setSource(const QString& path) = 0;
    virtual QString source() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual double rate() const = 0;

    // Seconds; 0 without an item. While a seek is under way, its target: never the position
    // from before the seek.
    virtual double currentTime() const = 0;
    // Seconds, once the item reports a finite duration.
    virtual std::optional<double> duration() const = 0;
    // An exact seek (no tolerance) to seekTarget(seconds).
    virtual void seek(double seconds) = 0;

    // 0…1.
    virtual void setVolume(double volume) = 0;
    virtual double volume() const = 0;

    virtual void setPictureBalance(const PictureBalance& balance) = 0;

    // The picture's display size (upright, square pixels), once the first frame is known.
    virtual std::optional<QSize> naturalSize() const = 0;
    virtual FrameSlot& frames() = 0;

signals:
    void rateChanged(double rate);
    // Every 250 ms while playing, and once after a seek lands, with the current time.
    void tick(double seconds);
    void endOfItem();
    void durationChanged(double seconds);
    void naturalSizeChanged(QSize size);
    // The item can't be played: the decoder's own text. The player stays paused (play() does
    // nothing) until the next setSource(). The player emits it last, so a receiver may delete it.
    void failed(const QString& message);
};

} // namespace varnel::media
