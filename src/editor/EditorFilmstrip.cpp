/*
 * Samples stills through a chain of callbacks: sample opens a source, opened settles the time
 * span, askNext requests a frame and is called again by its answer, and finish publishes the list.
 * Between callbacks m_task is what keeps a run alive, as the callbacks hold weak pointers;
 * replacing or resetting it cancels the run. A pending refresh timer sits in the same member, so a
 * run and a refresh displace each other.
 */
#include "editor/EditorFilmstrip.h"

#include <QPointer>
#include <QTimer>

namespace varnel {

struct EditorFilmstrip::Run {
    QString path;
    int count = 0;
    std::unique_ptr<EditorFrameSource> source;
    double low = 0;
    double high = 0;
    double tolerance = kWholeFileTolerance;
    // Counts answers, null ones included, so `frames` can be shorter than this.
    int next = 0;
    QList<QImage> frames;
};

EditorFilmstrip::Services EditorFilmstrip::Services::system()
{
    Services services;
    services.openSource = [] { return EditorFrameSource::grabber(); };
    services.startDelay = [](int ms, std::function<void()> fire) -> std::shared_ptr<void> {
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
        timer->start(ms);
        return timer;
    };
    return services;
}

EditorFilmstrip::EditorFilmstrip(QObject* parent)
    : EditorFilmstrip(Services::system(), parent)
{
}

EditorFilmstrip::EditorFilmstrip(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

EditorFilmstrip::~EditorFilmstrip() = default;

void EditorFilmstrip::load(const std::optional<QString>& path, bool hasPicture, int count)
{
    if (path == m_loaded && hasPicture)
        return;
    setFrames({});
    m_window.reset();
    cancel();
    if (path && hasPicture) {
        // Set before sampling starts, because finish publishes only when this equals the run's
        // path, and a source may answer during the call.
        m_loaded = path;
        sample(*path, count);
    } else {
        m_loaded.reset();
    }
}

void EditorFilmstrip::sample(const QString& path, int count)
{
    cancel();
    auto run = std::make_shared<Run>();
    run->path = path;
    run->count = std::max(0, count);
    run->source = m_services.openSource();
    // Stored before open for a source that answers at once: finish clears m_task, and storing the
    // run after that would leave isBusy() true.
    m_task = run;
    QPointer<EditorFilmstrip> self(this);
    const std::weak_ptr<Run> weak = run;
    run->source->open(path, [self, weak](std::optional<double> duration) {
        // A cancelled run is released with its source, so the answer finds nothing.
        if (const auto live = weak.lock(); live && self)
            self->opened(live, duration);
    });
}

void EditorFilmstrip::refreshWindow(const std::optional<Window>& window, int count)
{
    if (!m_loaded)
        return;
    m_window = window;
    cancel();
    QPointer<EditorFilmstrip> self(this);
    const QString path = *m_loaded;
    // Replacing the handle restarts the wait. The path can be captured now because loading another
    // file releases this timer.
    m_task = m_services.startDelay(kRefreshDelayMs, [self, path, count] {
        if (self)
            self->sample(path, count);
    });
}

void EditorFilmstrip::cancel()
{
    m_task.reset();
}

void EditorFilmstrip::setFrames(QList<QImage> frames)
{
    if (frames.isEmpty() && m_frames.isEmpty())
        return;
    m_frames = std::move(frames);
    emit changed();
}

void EditorFilmstrip::opened(const std::shared_ptr<Run>& run, std::optional<double> duration)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative lengths.
    if (!duration || !(*duration > 0)) {
        m_task.reset(); // nothing to publish; the frames stay as they are
        return;
    }
    // The window is read once the length is known: a refresh may have set it meanwhile.
    if (m_window) {
        run->low = m_window->first;
        run->high = m_window->second;
        run->tolerance = kWindowTolerance;
    } else {
        run->low = 0;
        run->high = *duration;
        run->tolerance = kWholeFileTolerance;
    }
    askNext(run);
}

void EditorFilmstrip::askNext(const std::shared_ptr<Run>& run)
{
    if (run->next >= run->count) {
        finish(run);
        return;
    }
    // Takes the middle of each equal slice: 4 frames over 0 … 10 s are asked at 1.25, 3.75, 6.25
    // and 8.75. A count of 0 has already finished above, so the division is defined.
    const double time = run->low + (run->next + 0.5) * (run->high - run->low) / run->count;
    QPointer<EditorFilmstrip> self(this);
    const std::weak_ptr<Run> weak = run;
    run->source->frameAt(time, run->tolerance, [self, weak](QImage frame) {
        const auto live = weak.lock();
        if (!live || !self)
            return;
        // A frame that can't be made is left out; the others widen to fill the row.
        if (!frame.isNull())
            live->frames.append(std::move(frame));
        ++live->next;
        self->askNext(live);
    });
}

void EditorFilmstrip::finish(const std::shared_ptr<Run>& run)
{
    // Cleared first so that listeners of changed() see isBusy() false; the caller's pointer keeps
    // the run alive meanwhile. Frames sampled for a path that isn't the loaded one are dropped.
    m_task.reset();
    if (m_loaded == run->path)
        setFrames(std::move(run->frames));
}

} // namespace varnel
