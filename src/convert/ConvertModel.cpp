#include "convert/ConvertModel.h"

#include "convert/ConvertModelOnDisk.h"
#include "convert/PartialOutputs.h"
#include "mediatools/FFmpegRunner.h"
#include "mediatools/MediaInputGuard.h"
#include "platform/AtomicFile.h"
#include "platform/PathIdentity.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>

namespace varnel {

namespace {

bool somethingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// What the disk says before a job's first attempt: whether a file took its name meanwhile, and
// whether its temporary lies inside Secure Mode's places (then it is listed privately).
struct BeforeRun {
    bool taken = false;
    bool isPrivate = false;
};

// How long a Secure Mode stop waits for the stopped run to end and its files to settle.
constexpr std::chrono::milliseconds kSecureStopBound{std::chrono::seconds(5)};

} // namespace

unjoined_pool::Pool* convertDiskWorkers()
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("convert-output-files"), 8);
    return pool;
}

void ConvertModel::removeOffMainThread(const QString& path)
{
    convertDiskWorkers()->start([path] { QFile::remove(path); });
}

ConvertModel::ConvertModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_runners(new QObject(this))
{
}

ConvertModel::~ConvertModel()
{
    // The shares of probingOperations() held by choices and appends in flight end here, while
    // the model is whole, and tell no one.
    blockSignals(true);
    m_nameChoices.clear();
    m_pendingAppends.clear();
    // The runner's children are bound to this object and are killed with it; their partial
    // outputs go with them.
    delete m_runners;
    for (const Job& job : std::as_const(m_jobs)) {
        if (job.state.is(Job::State::Kind::Running) && !m_publishing.contains(job.id))
            removeOffMainThread(PartialOutputs::temporaryPath(job.output));
    }
}

ConvertModel& ConvertModel::shared()
{
    static ConvertModel* model = new ConvertModel();
    return *model;
}

QString ConvertModel::incompleteJoinText()
{
    return QStringLiteral("The joined file came out shorter than its parts, so it was deleted.");
}

QString ConvertModel::outputAppearedText()
{
    return QStringLiteral("A file with this name appeared — nothing was overwritten.");
}

std::optional<ConvertModel::Job> ConvertModel::job(const QUuid& id) const
{
    for (const Job& job : m_jobs) {
        if (job.id == id)
            return job;
    }
    return std::nullopt;
}

ConvertModel::Job* ConvertModel::findJob(const QUuid& id)
{
    for (Job& job : m_jobs) {
        if (job.id == id)
            return &job;
    }
    return nullptr;
}

void ConvertModel::setPendingLanguageChoice(std::optional<LanguageChoice> choice)
{
    m_pendingLanguageChoice = std::move(choice);
    emit pendingLanguageChoiceChanged();
}

bool ConvertModel::hasFFmpeg() const
{
    return m_services.ffmpegUsable && m_services.ffmpegUsable();
}

ConvertModel::ProbingMark::ProbingMark(ConvertModel* model)
    : m_model(model)
{
    model->setProbingOperations(model->m_probingOperations + 1);
}

void ConvertModel::ProbingMark::end()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_model)
        m_model->setProbingOperations(m_model->m_probingOperations - 1);
}

void ConvertModel::setProbingOperations(int count)
{
    m_probingOperations = count;
    emit probingOperationsChanged(count);
}

void ConvertModel::updateIsRunning()
{
    const bool running = m_currentRun != nullptr || !m_publishing.isEmpty();
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged(running);
}

// ---- States and removal ----------------------------------------------------------------------

void ConvertModel::setJobState(const QUuid& id, const Job::State& state)
{
    Job* job = findJob(id);
    if (!job)
        return;
    if (job->state.is(Job::State::Kind::Failed) && state.is(Job::State::Kind::Running))
        return;
    if (job->state == state)
        return;
    job->state = state;
    if (state.is(Job::State::Kind::Failed) || state.is(Job::State::Kind::Done)) {
        // A join's list has served its job once the job has ended.
        for (const QString& path : std::as_const(job->paths)) {
            if (isConcatList(path))
                removeOffMainThread(path);
        }
    }
    emit jobsChanged();
}

void ConvertModel::notePartial(const QString& output, bool isPrivate)
{
    if (m_services.notePartial)
        m_services.notePartial(PartialOutputs::temporaryPath(output), isPrivate);
}

void ConvertModel::discardPartial(const QString& output)
{
    // Deleted on a worker nobody waits for: the output's disk may have stopped answering. The
    // journal forgets the file once it is gone; one never deleted stays listed, so the next
    // start sweeps it.
    const QString partial = PartialOutputs::temporaryPath(output);
    ++m_discarding[partial];
    onDisk<bool>([partial] { return QFile::remove(partial); },
                 [this, partial](bool) {
                     if (--m_discarding[partial] <= 0)
                         m_discarding.remove(partial);
                     if (m_services.forgetPartial)
                         m_services.forgetPartial(partial);
                     recheckWaiters();
                 });
}

void ConvertModel::publishPartial(const QString& output, std::function<void(const std::optional<QString>&)> then)
{
    const QString partial = PartialOutputs::temporaryPath(output);
    onDisk<MoveResult>([partial, output] { return FileMove::moveNoReplace(partial, output); },
                       [this, partial, output, then = std::move(then)](const MoveResult& moved) {
                           if (!moved.ok())
                               discardPartial(output);
                           else if (m_services.forgetPartial)
                               m_services.forgetPartial(partial);
                           switch (moved.outcome) {
                           case MoveOutcome::Moved:
                               then(std::nullopt);
                               return;
                           case MoveOutcome::DestinationExists:
                               then(outputAppearedText());
                               return;
                           case MoveOutcome::Failed:
                               break;
                           }
                           then(moved.error);
                       });
}

void ConvertModel::remove(const Job& job)
{
    if (job.state.is(Job::State::Kind::Running))
        return;
    removeJobsIf([&job](const Job& listed) { return listed.id == job.id; });
}

void ConvertModel::removeJobsIf(const std::function<bool(const Job&)>& unwanted)
{
    bool removed = false;
    for (qsizetype i = m_jobs.size() - 1; i >= 0; --i) {
        if (unwanted(m_jobs.at(i))) {
            m_jobs.removeAt(i);
            m_jobOrder.removeAt(i);
            removed = true;
        }
    }
    if (removed)
        emit jobsChanged();
}

void ConvertModel::clearFinished()
{
    removeJobsIf([](const Job& job) {
        return job.state.is(Job::State::Kind::Failed) || job.state.is(Job::State::Kind::Done);
    });
}

void ConvertModel::cancelAll()
{
    for (const RunPtr& run : std::as_const(m_liveRuns))
        run->cancellation->cancel();
    m_currentRun.reset();
    const QList<Job> snapshot = m_jobs;
    for (const Job& job : snapshot) {
        // A finished job whose file is taking its name has nothing left to cancel.
        if (m_publishing.contains(job.id))
            continue;
        if (job.state.is(Job::State::Kind::Running)) {
            discardPartial(job.output);
            setJobState(job.id, Job::State::failed(cancelledText()));
        } else if (job.state.is(Job::State::Kind::Waiting)) {
            setJobState(job.id, Job::State::failed(cancelledText()));
        }
    }
    updateIsRunning();
}

void ConvertModel::stopForQuit()
{
    // Destroying the runners kills their children now and delivers nothing; the runs they
    // belonged to are over.
    delete m_runners;
    m_runners = new QObject(this);
    for (const RunPtr& run : std::exchange(m_liveRuns, {}))
        run->ended = true;
    m_waiters.clear();
    cancelAll();
}

void ConvertModel::stopForSecureMode(const QStringList& roots, std::function<void()> done)
{
    const QDeadlineTimer deadline(kSecureStopBound);
    // What each job touches, and its concat lists, as listed now.
    struct Asked {
        QUuid id;
        QStringList paths;
        QStringList lists;
    };
    QList<Asked> asked;
    for (const Job& job : std::as_const(m_jobs)) {
        Asked entry{job.id, job.paths, {}};
        for (const QString& path : job.paths) {
            if (isConcatList(path))
                entry.lists.append(path);
        }
        asked.append(std::move(entry));
    }
    auto answered = std::make_shared<bool>(false);
    // Where a job's files lie is read from the disk on a worker (a link into a root counts);
    // the lists of the jobs inside are gone before Secure Mode hears that the queue let go.
    onDisk<QSet<QUuid>>(
        [asked, roots] {
            QSet<QUuid> touching;
            for (const Asked& entry : asked) {
                if (std::any_of(entry.paths.begin(), entry.paths.end(),
                                [&roots](const QString& path) { return isPathInsideAny(path, roots); })) {
                    touching.insert(entry.id);
                    for (const QString& list : entry.lists)
                        QFile::remove(list);
                }
            }
            return touching;
        },
        [this, answered, done, deadline](const QSet<QUuid>& touching) {
            if (std::exchange(*answered, true))
                return;
            stopTouchingJobs(touching, done, deadline);
        });
    // A disk that doesn't answer: the paths count as they are spelled.
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())), this, [this, asked, roots, answered, done, deadline] {
        if (std::exchange(*answered, true))
            return;
        QStringList cleanRoots;
        for (const QString& root : roots)
            cleanRoots.append(cleanAbsolutePath(root));
        QSet<QUuid> touching;
        for (const Asked& entry : asked) {
            if (std::any_of(entry.paths.begin(), entry.paths.end(), [&cleanRoots](const QString& path) {
                    return std::any_of(cleanRoots.begin(), cleanRoots.end(), [&path](const QString& root) {
                        return isResolvedPathInside(cleanAbsolutePath(path), root);
                    });
                })) {
                touching.insert(entry.id);
                for (const QString& list : entry.lists)
                    removeOffMainThread(list);
            }
        }
        stopTouchingJobs(touching, done, deadline);
    });
}

void ConvertModel::stopTouchingJobs(const QSet<QUuid>& touching, std::function<void()> done, const QDeadlineTimer& deadline)
{
    bool stoppedRunning = false;
    QSet<QUuid> stoppedPublishing;
    QStringList stoppedTemporaries;
    const QList<Job> snapshot = m_jobs;
    for (const Job& job : snapshot) {
        if (!touching.contains(job.id))
            continue;
        if (job.state.is(Job::State::Kind::Running)) {
            // A finished job whose file is taking its name isn't its run's any more: the stop
            // waits for the move, not for the run.
            if (m_publishing.contains(job.id)) {
                stoppedPublishing.insert(job.id);
            } else {
                stoppedRunning = true;
                stoppedTemporaries.append(PartialOutputs::temporaryPath(job.output));
            }
            setJobState(job.id, Job::State::failed(secureStopText()));
        } else if (job.state.is(Job::State::Kind::Waiting)) {
            setJobState(job.id, Job::State::failed(secureStopText()));
        }
    }
    if (!stoppedRunning && stoppedPublishing.isEmpty()) {
        done();
        return;
    }
    const QList<RunPtr> stopping = stoppedRunning ? m_liveRuns : QList<RunPtr>();
    for (const RunPtr& run : stopping)
        run->cancellation->cancel();
    QPointer<ConvertModel> self(this);
    auto finished = std::make_shared<bool>(false);
    const auto finish = [self, stopping, finished, done = std::move(done)] {
        if (std::exchange(*finished, true))
            return;
        if (self) {
            // A run still ending after the bound clears nothing of the next one's.
            if (self->m_currentRun && stopping.contains(self->m_currentRun))
                self->m_currentRun.reset();
            self->updateIsRunning();
            const bool waiting = std::any_of(self->m_jobs.begin(), self->m_jobs.end(), [](const Job& job) {
                return job.state.is(Job::State::Kind::Waiting);
            });
            if (waiting)
                self->startQueue();
        }
        done();
    };
    // The stopped child has exited, its temporary is deleted and the stopped moves have
    // answered; or the bound has passed (a disk that stopped answering may never let them).
    whenReady(
        [self, stopping, stoppedPublishing, stoppedTemporaries] {
            if (!self)
                return true;
            return std::all_of(stopping.begin(), stopping.end(), [](const RunPtr& run) { return run->ended; }) &&
                   !self->m_publishing.intersects(stoppedPublishing) &&
                   std::none_of(stoppedTemporaries.begin(), stoppedTemporaries.end(),
                                [&self](const QString& path) { return self->m_discarding.contains(path); });
        },
        finish);
    if (!*finished)
        QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())), this, finish);
}

// ---- Runs ------------------------------------------------------------------------------------

void ConvertModel::startQueue()
{
    if (!m_pendingAppends.isEmpty()) {
        // Jobs appended before this call and not listed yet start once they are; a start now
        // would find only those listed.
        for (PendingAppend& pending : m_pendingAppends)
            pending.startWhenListed = true;
        const bool waiting = std::any_of(m_jobs.begin(), m_jobs.end(),
                                         [](const Job& job) { return job.state.is(Job::State::Kind::Waiting); });
        if (!waiting)
            return;
    }
    if (m_currentRun)
        return;
    auto run = std::make_shared<Run>();
    run->generation = m_nextGeneration++;
    m_currentRun = run;
    m_liveRuns.append(run);
    updateIsRunning();
    QPointer<ConvertModel> self(this);
    m_services.provideFFmpeg([self, run](const std::optional<QString>& tool, const QString& error) {
        if (!self)
            return;
        if (run->cancellation->isCancelled()) {
            self->endRun(run);
            return;
        }
        if (!tool) {
            const QList<Job> snapshot = self->m_jobs;
            for (const Job& job : snapshot) {
                if (job.state.is(Job::State::Kind::Waiting))
                    self->setJobState(job.id, Job::State::failed(error));
            }
            self->endRun(run);
            return;
        }
        self->nextPass(run, *tool);
    });
}

bool ConvertModel::olderRunsLive(const RunPtr& run) const
{
    return std::any_of(m_liveRuns.begin(), m_liveRuns.end(),
                       [&run](const RunPtr& live) { return live->generation < run->generation && !live->ended; });
}

void ConvertModel::whenReady(std::function<bool()> ready, std::function<void()> then)
{
    if (ready()) {
        then();
        return;
    }
    m_waiters.append({std::move(ready), std::move(then)});
}

void ConvertModel::endRun(const RunPtr& run)
{
    if (run->ended)
        return;
    run->ended = true;
    m_liveRuns.removeAll(run);
    if (m_currentRun == run) {
        m_currentRun.reset();
        updateIsRunning();
    }
    recheckWaiters();
}

void ConvertModel::recheckWaiters()
{
    const auto waiters = std::exchange(m_waiters, {});
    for (const auto& [ready, then] : waiters)
        whenReady(ready, then);
}

bool ConvertModel::runGoesOn(const RunPtr& run, const QUuid& id)
{
    if (run->cancellation->isCancelled())
        return false;
    const Job* job = findJob(id);
    return job && job->state.is(Job::State::Kind::Running);
}

void ConvertModel::nextPass(const RunPtr& run, const QString& tool)
{
    if (run->cancellation->isCancelled()) {
        endRun(run);
        return;
    }
    if (olderRunsLive(run)) {
        // A cancelled run's ffmpeg may still be exiting: start no second child meanwhile.
        QPointer<ConvertModel> self(this);
        whenReady([self, run] { return !self || !self->olderRunsLive(run); },
                  [self, run, tool] {
                      if (self)
                          self->nextPass(run, tool);
                  });
        return;
    }
    const auto next = std::find_if(m_jobs.begin(), m_jobs.end(),
                                   [](const Job& job) { return job.state.is(Job::State::Kind::Waiting); });
    if (next == m_jobs.end()) {
        endRun(run);
        return;
    }
    const QUuid id = next->id;
    const QString source = next->source;
    const double known = next->sourceDuration;
    setJobState(id, Job::State::running(-1));

    QPointer<ConvertModel> self(this);
    const auto withDuration = [self, run, tool, id](double duration) {
        if (!self)
            return;
        if (!self->runGoesOn(run, id)) {
            // Cancelled or stopped while its length was read: nothing was written yet.
            self->nextPass(run, tool);
            return;
        }
        // Looked at off the main thread: the output's disk may not answer.
        std::optional<QStringList> roots;
        if (self->m_services.secureActive && self->m_services.secureActive()) {
            roots = self->m_services.secureRoots ? self->m_services.secureRoots() : QStringList();
            if (const auto vault = self->m_services.vaultPath ? self->m_services.vaultPath() : std::nullopt)
                roots->append(*vault);
        }
        self->onDisk<BeforeRun>(
            [output = self->findJob(id)->output, roots] {
                return BeforeRun{somethingAt(output),
                                 roots && isPathInsideAny(PartialOutputs::temporaryPath(output), *roots)};
            },
            [self, run, tool, id, duration](const BeforeRun& before) {
                if (!self->runGoesOn(run, id)) {
                    self->nextPass(run, tool);
                    return;
                }
                if (before.taken) {
                    self->setJobState(id, Job::State::failed(outputAppearedText()));
                    self->nextPass(run, tool);
                    return;
                }
                // Listed before ffmpeg writes it, so a start after a crash deletes it.
                self->notePartial(self->findJob(id)->output, before.isPrivate);
                self->runAttempt(run, tool, id, duration, false);
            });
    };
    if (known > 0) {
        withDuration(known);
        return;
    }
    m_services.probeDuration(source, [self, source, withDuration](std::optional<double> probed) {
        if (!self)
            return;
        if (probed) {
            withDuration(*probed);
            return;
        }
        self->m_services.readDuration(source, [withDuration](std::optional<double> read) { withDuration(read.value_or(0)); });
    });
}

void ConvertModel::runAttempt(const RunPtr& run, const QString& tool, const QUuid& id, double duration, bool fallback)
{
    const Job* job = findJob(id);
    QStringList arguments = fallback ? job->fallbackArguments.value_or(QStringList()) : job->arguments;
    // The output is written under its temporary name and deleted by its path: a cancelled job
    // may be cleared from the list before its child has exited.
    const QString output = job->output;
    if (!arguments.isEmpty() && arguments.last() == output)
        arguments.last() = PartialOutputs::temporaryPath(output);
    QPointer<ConvertModel> self(this);
    MediaInputGuard::runFFmpeg(
        tool, arguments, duration,
        [self, id](double progress) {
            if (self)
                self->setJobState(id, Job::State::running(progress));
        },
        [self, run, tool, id, output, duration, fallback](const FFmpegRunner::Outcome& outcome) {
            if (!self)
                return;
            if (outcome.cancelled() || run->cancellation->isCancelled()) {
                self->discardPartial(output);
                self->endRun(run);
                return;
            }
            if (outcome.succeeded() || outcome.stalled) {
                // A stalled run's disk is not asked (it may not answer).
                self->attemptEnded(run, tool, id, duration, fallback, outcome.stalled,
                                   outcome.stalled ? std::optional<QString>(outcome.failureText) : std::nullopt);
                return;
            }
            // A full disk is said plainly, without the hidden temporary's name; whether it is
            // full is asked off the main thread, for a bounded time.
            OutputCheck::runFailureText(PartialOutputs::temporaryPath(output), outcome.failureText, self,
                                        [self, run, tool, id, duration, fallback](const QString& text) {
                                            self->attemptEnded(run, tool, id, duration, fallback, false, text);
                                        });
        },
        run->cancellation, m_runners);
}

void ConvertModel::attemptEnded(const RunPtr& run, const QString& tool, const QUuid& id, double duration,
                                bool fallback, bool stalled, std::optional<QString> failure)
{
    Job* job = findJob(id);
    if (!job || !job->state.is(Job::State::Kind::Running)) {
        // Failed by someone else meanwhile: its output isn't a result.
        if (job)
            discardPartial(job->output);
        nextPass(run, tool);
        return;
    }
    const auto fail = [this, run, tool, id, duration, fallback, stalled](const QString& text) {
        Job* job = findJob(id);
        if (!fallback && !stalled && job->fallbackArguments) {
            // The fallback writes the same temporary, still listed, over the first one ("-y"):
            // a deletion on a worker now could take the fallback's file instead.
            runAttempt(run, tool, id, duration, true);
            return;
        }
        discardPartial(job->output);
        setJobState(id, Job::State::failed(text));
        nextPass(run, tool);
    };
    if (failure) {
        fail(*failure);
        return;
    }
    const QString output = job->output;
    const auto succeed = [this, run, tool, id, output] {
        // The file takes its name on a worker while the run goes on: a disk that stopped
        // answering holds this job (running, with no measure) and not the ones after it.
        m_publishing.insert(id);
        updateIsRunning();
        setJobState(id, Job::State::running(-1));
        publishPartial(output, [this, id](const std::optional<QString>& unpublished) {
            m_publishing.remove(id);
            // Stopped for Secure Mode while the disk answered: the job keeps that state.
            if (const Job* job = findJob(id); job && job->state.is(Job::State::Kind::Running))
                setJobState(id, unpublished ? Job::State::failed(*unpublished) : Job::State::done());
            updateIsRunning();
            recheckWaiters();
        });
        nextPass(run, tool);
    };
    if (!m_services.checkOutput) {
        succeed();
        return;
    }
    // ffmpeg's exit status doesn't say the file is whole: it is read back before it takes its
    // name. A join must reach 0.95 of its parts; any other job what it was to write, within
    // the check's margin for re-encoding. The planned figures come from containers, which may
    // guess or count a stream the output doesn't carry: an output short of them is held to
    // what its sources' packets hold.
    const bool isJoin = job->expectedDuration > 0;
    OutputCheck::Expected expected;
    expected.leastSeconds = isJoin ? OutputCheck::least(job->expectedDuration, OutputCheck::Margin::join)
                                   : OutputCheck::leastFor(duration - job->outputStart);
    if (isJoin) {
        expected.sources = job->parts;
        expected.margin = OutputCheck::Margin::join;
    } else if (!job->source.isEmpty()) {
        expected.sources = {job->source};
        expected.sourceStart = job->outputStart > 0 ? job->outputStart : job->spanStart;
        expected.sourceSpan = job->outputStart > 0 ? 0 : job->sourceDuration;
    }
    QPointer<ConvertModel> self(this);
    m_services.checkOutput(PartialOutputs::temporaryPath(output), expected, [self, run, tool, id, output, isJoin, fail,
                                                                              succeed](const std::optional<OutputCheck::Problem>& problem) {
        if (!self)
            return;
        if (!self->runGoesOn(run, id)) {
            // Cancelled or stopped while it was read back: the file is no result.
            self->discardPartial(output);
            self->nextPass(run, tool);
            return;
        }
        if (!problem) {
            succeed();
            return;
        }
        const bool shortJoin = isJoin && problem->kind == OutputCheck::Problem::Kind::TooShort && !problem->diskFull;
        fail(shortJoin ? incompleteJoinText() : problem->text);
    });
}

} // namespace varnel
