/*
 * Drives one self-check run of the convert queue from the launch arguments to the exit code.
 * start() picks a scenario, whose function hands its operations to the queue without waiting for
 * results. Most scenarios then pause and poll in waitForQueue() until the queue is idle, while the
 * secure close reports from the callback of the stop instead. Both ways end in finish(), which
 * writes the report and passes the exit code on. The steps share the guarded queue pointer, the
 * request and the clock that start() sets going.
 */
#include "editor/EditorScenarioRun.h"

#include "convert/ConvertModel.h"
#include "convert/VideoEditOptions.h"
#include "editor/EditorChoices.h"
#include "editor/EditorSelfCheckOutput.h"
#include "mediaedit/MusicLibrary.h"
#include "platform/NumberText.h"
#include "platform/ReportJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTimer>

#include <algorithm>

namespace varnel {

namespace {

constexpr int kQueueLookMs = 1000;
// The pause before the first look at the queue. It gives operations that arrive on a later turn of
// the event loop, such as the rotation in runAll(), time to get there before an empty queue could
// pass for a finished one.
constexpr int kSettleMs = 5000;
constexpr int kJoinSizeGapMs = 1500;
constexpr int kSecureCloseDelayMs = 8000;

// Codec h264, mp4, match quality, original size, automatic frame with added space, and the
// clips' own sound.
VideoEditOptions plainOptions()
{
    VideoEditOptions options;
    options.frameMode = EditFrameMode::Space;
    options.soundtrack = Soundtrack::original();
    return options;
}

VideoEditOptions withMutedClip(int position)
{
    VideoEditOptions options = plainOptions();
    options.soundtrack.mutedClips = {position};
    return options;
}

} // namespace

// Stores its arguments and does nothing else; start() sets the run going. The queue isn't owned,
// and the guarded pointer turns null if it is deleted.
EditorScenarioRun::EditorScenarioRun(ConvertModel& queue, EditorRunRequest request, Finished finished, QObject* parent)
    : QObject(parent)
    , m_queue(&queue)
    , m_request(std::move(request))
    , m_finished(std::move(finished))
{
}

QString EditorScenarioRun::stateText(const ConvertJob::State& state)
{
    switch (state.kind) {
    case ConvertJob::State::Kind::Failed:
        return QStringLiteral("failed: ") + state.text;
    case ConvertJob::State::Kind::Waiting:
        return QStringLiteral("waiting");
    case ConvertJob::State::Kind::Done:
        return QStringLiteral("done");
    case ConvertJob::State::Kind::Running: {
        QString progress = machineNumber(state.progress);
        // A whole number without a point gets one, so "1" is reported as "1.0" while "0.25" stays
        // as it is.
        if (!progress.contains(u'.'))
            progress += QStringLiteral(".0");
        return QStringLiteral("running(") + progress + u')';
    }
    }
    return {};
}

void EditorScenarioRun::start()
{
    // Comes before any scenario, because the report's seconds and the stop time are both read from
    // this clock.
    m_clock.start();
    const QString& name = m_request.scenario;
    const qsizetype files = m_request.files.size();
    // The counts guard the fixed positions the scenarios read: runAll() uses files 0 and 2,
    // runMkvTabs() 0 and 1, runSecureClose() the first. The two scenarios without a check pass the
    // list on whole.
    if (name == QLatin1String("all") && files >= 3)
        runAll();
    else if (name == QLatin1String("joinsizes"))
        runJoinSizes(0);
    else if (name == QLatin1String("mkvtabs") && files >= 2)
        runMkvTabs();
    else if (name == QLatin1String("secureclose") && files >= 1)
        runSecureClose();
    else if (name == QLatin1String("bigjoin"))
        runBigJoin();
    else
        finish(QJsonObject{{"error", "unknown scenario or too few files"}});
}

void EditorScenarioRun::after(int milliseconds, std::function<void()> next)
{
    // With this object as the timer's context, the step is dropped if the run is deleted first. If
    // the queue is gone, the step is skipped and the chain ends there.
    QTimer::singleShot(milliseconds, this, [this, next = std::move(next)] {
        if (m_queue)
            next();
    });
}

void EditorScenarioRun::runAll()
{
    const QStringList& files = m_request.files;
    ConvertModel& queue = *m_queue;

    VideoEditOptions portrait = plainOptions();
    portrait.frame = EditFrame::Portrait;
    queue.exportEdit({files.at(0)}, portrait);

    queue.crop({files.at(0)}, CropShape::Square, true, std::nullopt);

    // A pure turn goes to the queue from a later turn of the event loop, as the editor's own
    // dispatch sends it.
    const QString turned = files.at(2);
    // The lambda holds its own copy of the guarded pointer, so it can tell on that later turn
    // whether the queue still exists.
    QTimer::singleShot(0, this, [queue = m_queue, turned] {
        if (queue)
            queue->rotate({turned}, EditRotation::Right);
    });

    VideoEditOptions mixed = plainOptions();
    mixed.soundtrack.mode = Soundtrack::Mode::Mix;
    const QList<MusicTrack>& catalogue = MusicLibrary::tracks();
    // With an empty catalogue the mix is still exported, just without a music file.
    mixed.soundtrack.music = catalogue.isEmpty() ? std::nullopt : MusicLibrary::url(catalogue.first());
    queue.exportEdit({files.at(2)}, mixed);

    queue.splitClip(files.at(0), {10.0, 25.0}, false);
    // Takes three files at most, even when the request names more.
    queue.joinClips(files.mid(0, 3), withMutedClip(1));
    after(kSettleMs, [this] { waitForQueue(); });
}

// Handles one size per call and books the next call by timer. With three sizes, the joins start at
// 0, 1.5 and 3 seconds; the call at 4.5 seconds finds no size left, and the first look at the
// queue follows at 9.5.
void EditorScenarioRun::runJoinSizes(int step)
{
    if (step >= static_cast<int>(joinSizeChoices.size())) {
        after(kSettleMs, [this] { waitForQueue(); });
        return;
    }
    VideoEditOptions options = plainOptions();
    options.resolution = joinSizeChoices.at(static_cast<std::size_t>(step));
    m_queue->joinClips(m_request.files, options);
    after(kJoinSizeGapMs, [this, step] { runJoinSizes(step + 1); });
}

void EditorScenarioRun::runMkvTabs()
{
    const QStringList& files = m_request.files;
    ConvertModel& queue = *m_queue;
    queue.convertAudio({files.at(0)}, AudioConvertFormat::M4a);
    VideoEditOptions small = plainOptions();
    small.resolution = EditResolution::P720;
    queue.exportEdit({files.at(0)}, small);
    queue.trim(files.at(0), true, 600.0, 720.0);
    queue.splitClip(files.at(1), {1200.0, 2400.0}, false);
    queue.crop({files.at(0)}, CropShape::Square, true, std::nullopt);
    queue.join({files.at(0), files.at(1)}, true);
    after(kSettleMs, [this] { waitForQueue(); });
}

void EditorScenarioRun::runSecureClose()
{
    const QString file = m_request.files.first();
    VideoEditOptions small = plainOptions();
    small.resolution = EditResolution::P720;
    m_queue->exportEdit({file}, small);
    after(kSecureCloseDelayMs, [this, file] {
        // Read just before the stop, so the reported stop time leaves out the seconds the export
        // was given to run.
        const qint64 stopStarted = m_clock.elapsed();
        // The callback isn't tied to this object the way the timers are, so it carries a guarded
        // pointer and does nothing once the run is deleted.
        m_queue->stopForSecureMode({QFileInfo(file).absolutePath()}, [self = QPointer(this), stopStarted] {
            if (self)
                self->writeSecureCloseReport(stopStarted);
        });
    });
}

void EditorScenarioRun::runBigJoin()
{
    m_queue->joinClips(m_request.files, withMutedClip(1));
    after(kSettleMs, [this] { waitForQueue(); });
}

void EditorScenarioRun::waitForQueue()
{
    const QList<ConvertJob>& jobs = m_queue->jobs();
    const bool waiting = std::any_of(jobs.begin(), jobs.end(),
                                     [](const ConvertJob& job) { return job.state.is(ConvertJob::State::Kind::Waiting); });
    // Probing is counted apart from the jobs, so looking at running and waiting jobs alone could
    // end the run while an operation is still being prepared. Each new look is booked by timer
    // instead of looping, which leaves the event loop free for the queue.
    if (m_queue->isRunning() || waiting || m_queue->probingOperations() > 0) {
        after(kQueueLookMs, [this] { waitForQueue(); });
        return;
    }
    writeScenarioReport();
}

void EditorScenarioRun::writeScenarioReport()
{
    QJsonArray jobs;
    for (const ConvertJob& job : m_queue->jobs())
        jobs.append(QJsonObject{{"label", job.label}, {"output", job.output}, {"state", stateText(job.state)}});
    finish(QJsonObject{{"scenario", m_request.scenario},
                       {"seconds", QString::number(m_clock.elapsed() / 1000)},
                       {"jobs", jobs}});
}

void EditorScenarioRun::writeSecureCloseReport(qint64 stopStartedMs)
{
    // The stop's callback leads here without passing through after(), so the queue has to be
    // checked again.
    if (!m_queue)
        return;
    QJsonArray jobs;
    for (const ConvertJob& job : m_queue->jobs()) {
        jobs.append(QJsonObject{{"label", job.label},
                                {"state", stateText(job.state)},
                                {"output", job.output},
                                {"outputExistsAfterStop", QFileInfo::exists(job.output) ? "yes" : "no"}});
    }
    // With a stop begun at 8,000 ms and the clock now at 9,250 ms, this gives 1.25 seconds.
    const double stopSeconds = static_cast<double>(m_clock.elapsed() - stopStartedMs) / 1000.0;
    finish(QJsonObject{{"scenario", m_request.scenario},
                       {"jobs", jobs},
                       {"stopSeconds", machineNumber(stopSeconds, 2)},
                       {"queueRunningAfterStop", m_queue->isRunning() ? "yes" : "no"}});
}

void EditorScenarioRun::finish(const QJsonObject& report)
{
    const bool written = writeSelfCheckFile(m_request.report, reportJson(report));
    // The code tells just whether the report was written. Failed jobs, or an unknown scenario,
    // still end with 0 and have to be read from the report.
    if (m_finished)
        m_finished(written ? 0 : 1);
}

void runEditorScenario(const EditorRunRequest& request)
{
    // The application object is the parent, so the run stays alive across its timers after this
    // function has returned.
    auto* run = new EditorScenarioRun(ConvertModel::shared(), request, quitSelfCheck, QCoreApplication::instance());
    run->start();
}

void startEditorRunIfRequested()
{
    static bool started = false;
    if (started)
        return;
    const std::optional<EditorRunRequest> request = editorRunRequest(QCoreApplication::arguments(), QDir::currentPath());
    if (!request)
        return;
    // Set only once a request was found, so a call without one leaves a later call free to look
    // again.
    started = true;
    // The scenario starts on a later turn of the event loop, like any task.
    QTimer::singleShot(0, QCoreApplication::instance(), [request = *request] { runEditorScenario(request); });
}

} // namespace varnel
