#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {

// One file opened for the filmstrip's sampling run: its length, then frames one at a time.
// Answers arrive on the main thread through the callbacks (a fake may answer during the call);
// once the source is destroyed none should arrive. A run asks for one frame at a time.
class EditorFrameSource {
public:
    using DurationDone = std::function<void(std::optional<double> seconds)>;
    using FrameDone = std::function<void(QImage frame)>;

    virtual ~EditorFrameSource() = default;
    // The file's length in seconds; nothing when it can't be opened or read.
    virtual void open(const QString& path, DurationDone done) = 0;
    // The frame at `seconds`, scaled to fit 220 × 220; a key frame within `tolerance`
    // seconds may stand in for it. A null image when the frame can't be made.
    virtual void frameAt(double seconds, double tolerance, FrameDone done) = 0;

    // Frames through media::FrameGrabber, which decodes on the editor's workers
    // (EditorWorkers.h).
    static std::unique_ptr<EditorFrameSource> grabber();
};

} // namespace varnel
