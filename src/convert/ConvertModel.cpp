#include "convert/ConvertModel.h"

#include "convert/JoinPlan.h"
#include "convert/PartialOutputs.h"
#include "convert/PathScope.h"
#include "mediatools/FFmpegRunner.h"
#include "mediatools/MediaInputGuard.h"
#include "platform/AtomicFile.h"
#include "platform/PathIdentity.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <chrono>
#include <memory>

namespace varnel {

namespace {

constexpr int kMaxNumberedName = 99;
// How long deleting a job's temporary may hold the main thread: well above a healthy disk's
// unlink, short enough that a disk that stopped answering never freezes the window.
constexpr std::chrono::milliseconds kPartialRemovalWait{std::chrono::seconds(1)};

bool somethingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A name is taken by a file, or by a run (of any process) writing under its temporary name.
bool nameTaken(const QString& path)
{
    return somethingAt(path) || somethingAt(PartialOutputs::temporaryPath(path));
}

// The workers for the queue's files on the user's disks: one that stopped answering holds a
// worker, the others serve jobs on other disks.
unjoined_pool::Pool* diskWorkers()
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("convert-output-files"), 8);
    return pool;
}

} // namespace

template <typename Result>
void ConvertModel::onDisk(std::function<Result()> work, std::function<void(const Result&)> then)
{
    diskWorkers()->run(std::move(work)).then(this, std::move(then));
}

void ConvertModel::removeOffMainThread(const QString& path)
{
    diskWorkers()->start([path] { QFile::remove(path); });
}

ConvertModel::ConvertModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_runners(new QObject(this))
{
}

ConvertModel::~ConvertModel()
{
    // The runner's children are bound to this object and are killed with it; their partial
    // outputs go with them.
    delete m_runners;
    for (const Job& job : std::as_const(m_jobs)) {
        if (job.state.is(Job::State::Kind::Running))
            discardPartial(job.output);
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

void ConvertModel::setIsRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    emit isRunningChanged(running);
}

// ---- Names and appending ------------------------------------------------------------------

QString ConvertModel::uniqueOutputURL(const QString& candidate) const
{
    QSet<QString> reserved = m_reservedOutputs;
    for (const Job& job : m_jobs) {
        if (!job.state.is(Job::State::Kind::Done))
            reserved.insert(job.output);
    }
    if (!nameTaken(candidate) && !reserved.contains(candidate))
        return candidate;
    const QFileInfo info(candidate);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString extension = QLatin1Char('.') + info.suffix();
    for (int n = 2; n <= kMaxNumberedName; ++n) {
        const QString name = stem + QLatin1Char(' ') + QString::number(n) + extension;
        if (!nameTaken(name) && !reserved.contains(name))
            return name;
    }
    return stem + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toUpper() + extension;
}

bool ConvertModel::isConcatList(const QString& path) const
{
    if (m_privateJoinLists.contains(path))
        return true;
    if (!path.endsWith(QLatin1String(".txt")) || !m_services.joinFolder)
        return false;
    const QString folder = m_services.joinFolder(nullptr);
    return !folder.isEmpty() && QFileInfo(path).path() == folder;
}

void ConvertModel::appendJob(Job job)
{
    std::optional<QString> listPath;
    for (const QString& argument : std::as_const(job.arguments)) {
        if (isConcatList(argument)) {
            listPath = argument;
            break;
        }
    }
    std::optional<QString> listText;
    if (listPath) {
        QFile list(*listPath);
        if (list.open(QIODevice::ReadOnly))
            listText = QString::fromUtf8(list.readAll());
    }

    QStringList readPaths{job.source};
    readPaths += JoinPlan::inputPaths(job.arguments, listText);

    if (m_services.secureActive && m_services.secureActive()) {
        const std::optional<QString> vault = m_services.vaultPath ? m_services.vaultPath() : std::nullopt;
        QStringList roots = m_services.secureRoots ? m_services.secureRoots() : QStringList();
        if (vault && !roots.contains(*vault))
            roots.append(*vault);
        const QString placed = PathScope::placeOutput(job.output, readPaths, roots, vault);
        if (placed != job.output) {
            const QString moved = uniqueOutputURL(placed);
            const auto replace = [&](QStringList& arguments) {
                for (QString& argument : arguments) {
                    if (argument == job.output)
                        argument = moved;
                }
            };
            replace(job.arguments);
            if (job.fallbackArguments)
                replace(*job.fallbackArguments);
            job.output = moved;
        }
    }

    job.paths = readPaths;
    job.paths.append(job.output);
    if (listPath)
        job.paths.append(*listPath);
    m_jobs.append(std::move(job));
    emit jobsChanged();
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

void ConvertModel::notePartial(const QString& output)
{
    if (!m_services.notePartial)
        return;
    const QString partial = PartialOutputs::temporaryPath(output);
    bool isPrivate = false;
    if (m_services.secureActive && m_services.secureActive()) {
        QStringList roots = m_services.secureRoots ? m_services.secureRoots() : QStringList();
        if (const auto vault = m_services.vaultPath ? m_services.vaultPath() : std::nullopt)
            roots.append(*vault);
        isPrivate = isPathInsideAny(partial, roots);
    }
    m_services.notePartial(partial, isPrivate);
}

void ConvertModel::discardPartial(const QString& output)
{
    // Deleted on a worker nobody waits for, and waited for a bounded time: the output's disk
    // may have stopped answering. One not deleted by then stays listed in the journal, which
    // the next start sweeps, until the worker has deleted it.
    static unjoined_pool::Pool* const removers = unjoined_pool::make(QStringLiteral("partial-output-removal"), 2);
    const QString partial = PartialOutputs::temporaryPath(output);
    const auto removed = std::make_shared<QSemaphore>();
    const auto late = std::make_shared<std::atomic_bool>(false);
    QPointer<ConvertModel> self(this);
    removers->start([partial, removed, late, self] {
        QFile::remove(partial);
        removed->release();
        if (late->load())
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, partial] {
                if (self && self->m_services.forgetPartial)
                    self->m_services.forgetPartial(partial);
            }, Qt::QueuedConnection);
    });
    if (!removed->tryAcquire(1, int(kPartialRemovalWait.count()))) {
        late->store(true);
        // Deleted in the very moment the wait ended: the worker may have looked before.
        if (!removed->tryAcquire(1))
            return;
    }
    if (m_services.forgetPartial)
        m_services.forgetPartial(partial);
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
    const auto removed = m_jobs.removeIf([&job](const Job& listed) { return listed.id == job.id; });
    if (removed > 0)
        emit jobsChanged();
}

void ConvertModel::clearFinished()
{
    const auto removed = m_jobs.removeIf([](const Job& job) {
        return job.state.is(Job::State::Kind::Failed) || job.state.is(Job::State::Kind::Done);
    });
    if (removed > 0)
        emit jobsChanged();
}

void ConvertModel::cancelAll()
{
    for (const RunPtr& run : std::as_const(m_liveRuns))
        run->cancellation->cancel();
    m_currentRun.reset();
    const QList<Job> snapshot = m_jobs;
    for (const Job& job : snapshot) {
        if (job.state.is(Job::State::Kind::Running)) {
            discardPartial(job.output);
            setJobState(job.id, Job::State::failed(cancelledText()));
        } else if (job.state.is(Job::State::Kind::Waiting)) {
            setJobState(job.id, Job::State::failed(cancelledText()));
        }
    }
    setIsRunning(false);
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
    bool stoppedRunning = false;
    const QList<Job> snapshot = m_jobs;
    for (const Job& job : snapshot) {
        const bool touches = std::any_of(job.paths.begin(), job.paths.end(),
                                         [&roots](const QString& path) { return isPathInsideAny(path, roots); });
        if (!touches)
            continue;
        if (job.state.is(Job::State::Kind::Running)) {
            stoppedRunning = true;
            setJobState(job.id, Job::State::failed(secureStopText()));
        } else if (job.state.is(Job::State::Kind::Waiting)) {
            setJobState(job.id, Job::State::failed(secureStopText()));
        }
        // Gone before Secure Mode hears that the queue let go of its roots.
        for (const QString& path : job.paths) {
            if (isConcatList(path))
                QFile::remove(path);
        }
    }
    if (!stoppedRunning) {
        done();
        return;
    }
    const QList<RunPtr> stopping = m_liveRuns;
    for (const RunPtr& run : stopping)
        run->cancellation->cancel();
    whenReady(
        [stopping] { return std::all_of(stopping.begin(), stopping.end(), [](const RunPtr& run) { return run->ended; }); },
        [self = QPointer<ConvertModel>(this), done = std::move(done)] {
            if (self) {
                const bool waiting = std::any_of(self->m_jobs.begin(), self->m_jobs.end(), [](const Job& job) {
                    return job.state.is(Job::State::Kind::Waiting);
                });
                if (waiting)
                    self->startQueue();
            }
            done();
        });
}

// ---- Runs ------------------------------------------------------------------------------------

void ConvertModel::startQueue()
{
    if (m_isRunning)
        return;
    auto run = std::make_shared<Run>();
    run->generation = m_nextGeneration++;
    m_currentRun = run;
    m_liveRuns.append(run);
    setIsRunning(true);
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
        setIsRunning(false);
    }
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
        self->onDisk<bool>([output = self->findJob(id)->output] { return somethingAt(output); },
                           [self, run, tool, id, duration](bool taken) {
                               if (!self->runGoesOn(run, id)) {
                                   self->nextPass(run, tool);
                                   return;
                               }
                               if (taken) {
                                   self->setJobState(id, Job::State::failed(outputAppearedText()));
                                   self->nextPass(run, tool);
                                   return;
                               }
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
    notePartial(output);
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
        discardPartial(job->output);
        if (!fallback && !stalled && job->fallbackArguments) {
            runAttempt(run, tool, id, duration, true);
            return;
        }
        setJobState(id, Job::State::failed(text));
        nextPass(run, tool);
    };
    if (failure) {
        fail(*failure);
        return;
    }
    const QString output = job->output;
    const auto succeed = [this, run, tool, id, output] {
        publishPartial(output, [this, run, tool, id](const std::optional<QString>& unpublished) {
            // Cancelled or stopped while the disk answered: the job keeps that state.
            if (!runGoesOn(run, id)) {
                nextPass(run, tool);
                return;
            }
            setJobState(id, unpublished ? Job::State::failed(*unpublished) : Job::State::done());
            nextPass(run, tool);
        });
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
