#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace varnel::media {

// True when a decoded frame of the file's first video stream arrives within 5 s (one time
// limit for opening and decoding). Blocking; any thread.
bool canDecodeVideo(const QString& path);
// Whether the file's first video stream decodes: true or false as canDecodeVideo() says;
// nullopt when the file has no video stream or can't be read. Blocking (up to twice 5 s); any
// thread.
std::optional<bool> videoDecodes(const QString& path);

// Grabs still frames of a video file: open it once, then ask for frames at positions.
// Frames come upright (the stream's orientation tag is applied), with square pixels. The file
// is read as itself only (media::local_input), like everything here: a FIFO, a device, a
// list of other media or a movie whose media are elsewhere is refused.
//
// Threads: one grabber is used by one thread at a time; any thread may own one. Each call
// blocks while GStreamer decodes (bounded by kTimeoutMs), so keep it off the main thread.
class FrameGrabber {
public:
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer slows GStreamer's decoding many times over, and more with every core busy.
    static constexpr int kTimeoutMs = 30000;
#else
    static constexpr int kTimeoutMs = 5000;
#endif

    FrameGrabber();
    ~FrameGrabber();
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    // Opens the file and decodes up to its first frame. False, with *error set, when the file
    // can't be opened or has no video that decodes.
    bool open(const QString& path, QString* error = nullptr);
    // The container's duration, when it reports one. Needs a successful open().
    std::optional<double> durationSeconds() const;
    // The frame at (or just before) `seconds`, as RGBA, scaled to fit `maxSize` keeping its
    // aspect ratio (never enlarged); a null image on failure. An empty maxSize keeps the size.
    // A position at or past the end gives a frame 0.1 s before the end.
    // With a tolerance above 0 the nearest key frame is taken when it lies within `tolerance`
    // seconds of the position (no decoding up to it); otherwise the seek is exact.
    QImage frameAt(double seconds, const QSize& maxSize = {}, double tolerance = 0);

private:
    friend bool canDecodeVideo(const QString& path);
    enum class Snap { Exact, KeyBefore, KeyAfter };
    // Seeks and takes the frame shown there with its stream time; a null image on failure.
    std::pair<QImage, std::optional<double>> seekAndPull(double target, Snap snap);

    struct Pipeline;
    std::unique_ptr<Pipeline> m_pipeline;
};

} // namespace varnel::media
