#pragma once

#include "editor/EditorFrameSource.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace varnel {

// The row of still frames along the editor's timeline: `count` frames sampled evenly across
// the loaded file, or across `window` when the timeline is zoomed, published as one list when
// the whole run is done. At most one run is current; a new load or refresh cancels the old
// run before it can publish. A file without a picture gets no frames.
//
// Main thread only. Each run opens its own frame source once and asks it one frame at a time.
class EditorFilmstrip : public QObject {
    Q_OBJECT
public:
    using Window = std::pair<double, double>; // seconds, low ≤ high

    // The debounced refresh waits this long after the last change of zoom or position.
    static constexpr int kRefreshDelayMs = 250;
    static constexpr double kWholeFileTolerance = 1.0;
    static constexpr double kWindowTolerance = 0.1;

    struct Services {
        // A fresh source for one run.
        std::function<std::unique_ptr<EditorFrameSource>()> openSource;
        // Calls `fire` once after `ms` unless the answered handle is released first.
        std::function<std::shared_ptr<void>(int ms, std::function<void()> fire)> startDelay;
        // FrameGrabber sources and a single-shot QTimer.
        static Services system();
    };

    explicit EditorFilmstrip(QObject* parent = nullptr);
    explicit EditorFilmstrip(Services services, QObject* parent = nullptr);
    ~EditorFilmstrip() override;

    const QList<QImage>& frames() const { return m_frames; }
    const std::optional<QString>& loaded() const { return m_loaded; }
    const std::optional<Window>& window() const { return m_window; }
    // True while a run or a pending refresh is current.
    bool isBusy() const { return m_task != nullptr; }

    // Asks for the frames of `path`. The same file again with a picture keeps everything as it
    // is; otherwise the frames are emptied at once, the window dropped, the current run
    // cancelled, and a run started when there is a file with a picture.
    void load(const std::optional<QString>& path, bool hasPicture, int count);
    // Starts a run over `path` now, cancelling the current one.
    void sample(const QString& path, int count);
    // The zoomed timeline's refresh: sets the window (nothing = the whole file) and, when a file
    // is loaded, samples it `count` times once kRefreshDelayMs have passed without another
    // refresh. The old frames stay until that run publishes.
    void refreshWindow(const std::optional<Window>& window, int count);

signals:
    // The frames were replaced.
    void changed();

private:
    struct Run;

    void cancel();
    void setFrames(QList<QImage> frames);
    void opened(const std::shared_ptr<Run>& run, std::optional<double> duration);
    void askNext(const std::shared_ptr<Run>& run);
    void finish(const std::shared_ptr<Run>& run);

    Services m_services;
    QList<QImage> m_frames;
    std::optional<QString> m_loaded;
    std::optional<Window> m_window;
    // The current run or pending refresh; releasing it cancels it.
    std::shared_ptr<void> m_task;
};

} // namespace varnel
