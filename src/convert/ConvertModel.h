#pragma once

#include "convert/AudioConvertFormat.h"
#include "convert/ConvertJob.h"
#include "convert/EditSource.h"
#include "convert/VideoEditOptions.h"
#include "library/VaultWorkFolder.h"
#include "mediatools/Cancellation.h"
#include "mediatools/MediaStreams.h"
#include "mediatools/OutputCheck.h"

#include <QList>
#include <QMap>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace varnel {

// The one ffmpeg job queue: conversions, trims, splits, joins and the editor's exports each
// become a job, and the queue runs them one at a time in list order, with progress, a fallback
// list, cancellation and the Secure Mode stop. Outputs get free names when chosen; a job
// writes under a temporary name beside its output and renames it when ffmpeg has succeeded
// (PartialOutputs) once it is read back whole (OutputCheck: it opens, holds sound or picture and
// lasts what the job was to write), so the output's name never holds a partly written file; a
// partial or cut file is deleted and the job fails with the reason; a job never overwrites a
// file it did not write.
//
// Every enqueue follows one contract: choose the output beside the source, make it free with
// uniqueOutputURL(), build the arguments with it last, appendJob(), and startQueue() once after
// the batch. Choosing a name and appending a job look at the user's disks, which may not
// answer: both do that on a worker and go on on the main thread when the answer comes, so an
// enqueue is a chain of callbacks (counted in probingOperations() until its jobs are listed).
//
// Main thread only. A run is a chain of main-thread callbacks holding the model by QPointer;
// each run has its own cancel, and a new run starts its first child only once every older
// (cancelled) run has ended, so two ffmpeg children never run at once. A finished job's file
// takes its name on a worker while the run goes on with the next job.
class ConvertModel : public QObject {
    Q_OBJECT
public:
    using Job = ConvertJob;

    // The audio streams a pending video join or video export offers, and those ticked.
    struct LanguageChoice {
        QUuid id = QUuid::createUuid();
        QStringList files;
        std::optional<bool> joinIsVideo;             // set for a join
        std::optional<VideoEditOptions> editOptions; // set for a video export
        QList<std::pair<int, QString>> tracks;       // (position among the audio streams, name)
        QSet<int> selected;

        bool operator==(const LanguageChoice& other) const { return id == other.id && selected == other.selected; }
    };

    // What the queue uses of the world; tests hand in fakes. Every callback may be called
    // after the model is gone and must then be harmless (the model's own lambdas check).
    struct Services {
        using ToolDone = std::function<void(const std::optional<QString>& tool, const QString& error)>;
        using DurationDone = std::function<void(std::optional<double> seconds)>;
        using StreamsDone = std::function<void(std::optional<MediaStreams>)>;
        using SourceDone = std::function<void(std::optional<EditSource>)>;

        // A runnable ffmpeg (installing it when allowed), else the reason there is none.
        std::function<void(ToolDone)> provideFFmpeg;
        // Whether a runnable ffmpeg is there now, without installing it.
        std::function<bool()> ffmpegUsable;
        // A file's length by ffprobe; none when it can't be read.
        std::function<void(const QString& path, DurationDone)> probeDuration;
        // A file's length through the tag library (0 when unreadable), the fallback of the probe.
        std::function<void(const QString& path, DurationDone)> readDuration;
        std::function<void(const QString& path, StreamsDone)> probeStreams;
        // What an edit needs to know of a file (ffprobe, provided first); none on any failure.
        std::function<void(const QString& path, SourceDone)> probeSource;
        // Whether the ffmpeg in use takes "-display_rotation" (ffmpeg 7 and later).
        std::function<bool()> ffmpegTakesDisplayRotation;
        // Secure Mode: whether it is on, its roots (private folders, then the vault) and vault.
        std::function<bool()> secureActive;
        std::function<QStringList()> secureRoots;
        std::function<std::optional<QString>()> vaultPath;
        // The folder that holds the concat lists; empty (with the reason) when unusable.
        std::function<QString(QString* error)> joinFolder;
        // The folder for the concat list of a join whose parts Secure Mode keeps private: in the
        // vault's work folder when a part lies in the vault, else in the private work folder when
        // one lies in a private folder, so the list never names them in the clear. None when no
        // part is private (joinFolder serves); empty (with the reason) when unusable. May be empty.
        // Decided with Secure Mode's places as they were when the join was asked for, on a
        // worker: it may resolve the parts and make the folder on the vault's disk.
        std::function<std::optional<QString>(const QStringList& parts, const VaultWorkFolder::SecurePlaces& places,
                                             QString* error)>
            privateJoinFolder;
        // Lists a temporary output before ffmpeg writes it, so a start after a crash deletes
        // it: a private one (inside Secure Mode's roots) among the session's files, any other
        // in PartialOutputs' journal. `forgetPartial` once it was renamed or deleted. Either
        // may be empty.
        std::function<void(const QString& path, bool isPrivate)> notePartial;
        std::function<void(const QString& path)> forgetPartial;
        // Reads a finished output back before it takes its name (OutputCheck); answers the
        // problem, none when the output is whole. Empty: outputs aren't read back.
        using CheckDone = std::function<void(const std::optional<OutputCheck::Problem>&)>;
        std::function<void(const QString& path, const OutputCheck::Expected& expected, CheckDone)> checkOutput;

        // ToolProvisioning, TagReader, TrackMetadata, StreamProbe, SecureModeState,
        // "Olvex Varnel Join" in AppPaths::privateTemp() (in VaultWorkFolder or
        // PrivateWorkFolder for private parts), PartialOutputs::shared() and OutputCheck.
        static Services real();
    };

    static constexpr const char* kJoinFolderName = "Olvex Varnel Join";

    explicit ConvertModel(Services services = Services::real(), QObject* parent = nullptr);
    ~ConvertModel() override;

    // The application's queue, made on first use.
    static ConvertModel& shared();

    const QList<Job>& jobs() const { return m_jobs; }
    std::optional<Job> job(const QUuid& id) const;
    // A run is active, or a finished job's file is still taking its name.
    bool isRunning() const { return m_isRunning; }
    const std::optional<LanguageChoice>& pendingLanguageChoice() const { return m_pendingLanguageChoice; }
    void setPendingLanguageChoice(std::optional<LanguageChoice> choice);
    bool hasFFmpeg() const;
    // The operations (conversions, trims, splits, exports, crops, turns, clip splits and joins)
    // still probing their files, choosing their names or appending their jobs before they
    // queue: one that is done has queued its jobs or its failure, or asks its language
    // question. A queue that isn't running with no job waiting and none probing has nothing
    // more coming.
    int probingOperations() const { return m_probingOperations; }

    // ---- Names and appending (ConvertModelAppend.cpp) ---------------------------------------
    // Per candidate, in order, a location that no file, no unfinished job, no job being
    // appended, no name another choice holds and no earlier name of the same call uses: the
    // candidate, else "<stem> N.<ext>" for N = 2 … 99, else "<stem> <6 UUID characters>.<ext>".
    // The disk is asked on a worker; `chosen` gets the names on the main thread while the model
    // lives, and they stay reserved until their jobs are appended (or releaseOutput()).
    void uniqueOutputURLs(const QStringList& candidates, std::function<void(const QStringList&)> chosen);
    void uniqueOutputURL(const QString& candidate, std::function<void(const QString&)> chosen);
    void releaseOutput(const QString& path) { m_reservedOutputs.remove(path); }
    // Fills in the job's paths and keeps a private file's output inside Secure Mode's places (on
    // a worker: both read the disk), then lists the job where its call stands among the other
    // appends, so jobs are listed in the order they were appended, whichever disk answers first.
    // `appended` gets the job as listed. Does not start the queue.
    void appendJob(Job job, std::function<void(const Job&)> appended = {});
    // Starts a run unless one is active; jobs appended before the call and not listed yet start
    // once they are.
    void startQueue();
    // Sets the first job with that id; a failed job ignores a new running state.
    void setJobState(const QUuid& id, const Job::State& state);
    void cancelAll();
    // The application is quitting: kills the running child at once, deletes its partial
    // output and cancels every job, while the event loop's objects still exist.
    void stopForQuit();
    // Removes the jobs with the job's id, unless the given job is running.
    void remove(const Job& job);
    void clearFinished();
    // Fails the jobs touching `roots` and deletes their concat lists; when the running job (or a
    // finished one whose file is taking its name) was among them, its run is cancelled and
    // `done` is called once its ffmpeg has exited and its output is gone or in place (then the
    // jobs outside the roots go on). Which jobs touch the roots (their paths resolved) is asked
    // on a worker, and their lists deleted there; `done` comes within 5 s, after which a path
    // counts by its spelling and what is still settling is left to end by itself.
    void stopForSecureMode(const QStringList& roots, std::function<void()> done);

    // ---- Audio conversions, trims and splits (ConvertModelEnqueue.cpp) ----------------------
    void convertAudio(const QStringList& files, AudioConvertFormat format);
    void trim(const QString& source, bool lossless, double start, double end);
    void split(const QString& source, const QList<double>& points, bool lossless, double duration);

    // ---- The editor's exports (ConvertModelExport.cpp) --------------------------------------
    // A video edit per file; asks for the audio languages first when the files have several
    // audio streams and no music replaces or mixes into the sound.
    void exportEdit(const QStringList& files, const VideoEditOptions& options);
    // `positions`: the audio streams to keep; each file maps those it has.
    void enqueueEdit(const QStringList& files, const VideoEditOptions& options, const std::optional<QList<int>>& positions);
    void crop(const QStringList& files, CropShape shape, bool addSpace, std::optional<EditRotation> turn);
    // `done` (may be empty) runs once the turn jobs are queued.
    void rotate(const QStringList& files, EditRotation turn, std::function<void()> done = {});
    // `appended` (may be empty) runs once the turn job is listed.
    void enqueueTurn(const EditSource& source, const QString& file, EditRotation turn, std::function<void()> appended = {});
    void splitClip(const QString& file, const QList<double>& points, bool exact);
    void joinClips(const QStringList& files, const VideoEditOptions& options);
    void probeSource(const QString& path, Services::SourceDone done);
    // All sources in order, or none as soon as one can't be read.
    void probeSources(const QStringList& paths, std::function<void(std::optional<QList<EditSource>>)> done);
    // "MP4 · H.264 · Original", then frame, music and muted clips when they apply.
    static QString editLabel(const VideoEditOptions& options);
    // Puts "-map 0:a:N" per position where "-map 0:a?" stood.
    static QStringList selectAudioStreams(const QList<int>& positions, const QStringList& arguments);

    // ---- Joins and the language choice (ConvertModelJoin.cpp) ------------------------------
    // Probes the parts' audio languages, then either asks (a video join whose parts all have
    // two or more audio streams) or queues the join with every stream.
    void join(const QStringList& parts, bool isVideo);
    void enqueueJoin(const QStringList& parts, bool isVideo, const std::optional<QList<int>>& kept);
    // Secure Mode's places now, for a worker to decide with. Main thread.
    VaultWorkFolder::SecurePlaces securePlaces() const;
    void confirmLanguageChoice();
    static QString languageName(const QString& code, int position);

    // The text of a join whose output came out too short and had no fallback.
    static QString incompleteJoinText();
    static QString cancelledText() { return QStringLiteral("Cancelled"); }
    static QString secureStopText() { return QStringLiteral("Stopped — Secure Mode closed"); }
    static QString outputAppearedText();

signals:
    void jobsChanged();
    void isRunningChanged(bool running);
    void pendingLanguageChoiceChanged();
    void probingOperationsChanged(int count);

private:
    // One operation's share of probingOperations(): ends at end(), or when the last copy of
    // it goes with the callbacks of a chain that stopped.
    class ProbingMark {
    public:
        explicit ProbingMark(ConvertModel* model);
        ~ProbingMark() { end(); }
        ProbingMark(const ProbingMark&) = delete;
        ProbingMark& operator=(const ProbingMark&) = delete;
        void end();

    private:
        QPointer<ConvertModel> m_model;
        bool m_ended = false;
    };
    using ProbingMarkPtr = std::shared_ptr<ProbingMark>;
    ProbingMarkPtr beginProbing() { return std::make_shared<ProbingMark>(this); }
    void setProbingOperations(int count);

    struct Run {
        quint64 generation = 0;
        CancellationPtr cancellation = Cancellation::make();
        bool ended = false;
    };
    using RunPtr = std::shared_ptr<Run>;

    Job* findJob(const QUuid& id);
    void removeJobsIf(const std::function<bool(const Job&)>& unwanted);
    // A list in the join folder, or one this model wrote in a private join folder.
    bool isConcatList(const QString& path) const;
    // isRunning is a run or a finished job's file still taking its name.
    void updateIsRunning();
    // Every name a new output must not take: unfinished jobs', those being appended, those
    // chosen and not appended yet, and those whose temporary is being deleted.
    QSet<QString> reservedNames() const;
    // Reads the job's concat list and places a private file's output (on a worker), then
    // lists it; again when the place it found was taken meanwhile.
    void prepareAppend(quint64 order, Job job, std::function<void(const Job&)> appended);
    // Lists a job at its place in the order of appends.
    void listJob(quint64 order, Job job);
    // A job's output is written under PartialOutputs::temporaryPath() and renamed into place
    // when ffmpeg has succeeded; these list, delete and publish that temporary file. The
    // deletion isn't waited for: the journal forgets the file once it is gone, and one on a
    // disk that never answers stays listed for the next start's sweep.
    void notePartial(const QString& output, bool isPrivate);
    void discardPartial(const QString& output);
    // Gives the finished file the output's name off the main thread (the output's disk may not
    // answer); `then` gets the failure text when it can't take it, none once it has.
    void publishPartial(const QString& output, std::function<void(const std::optional<QString>&)> then);
    // Runs `work` on a worker nobody waits for and `then` with its answer on the main thread while
    // this model lives: every look at or change of a file on the user's disk goes through it.
    template <typename Result>
    void onDisk(std::function<Result()> work, std::function<void(const Result&)> then);
    // Deletes a file of this model's (a join's list) off the main thread.
    static void removeOffMainThread(const QString& path);

    // The steps of one run.
    void nextPass(const RunPtr& run, const QString& tool);
    void runAttempt(const RunPtr& run, const QString& tool, const QUuid& id, double duration, bool fallback);
    // `stalled`: the run was stopped for making no progress (its disk may have stopped
    // answering), so no fallback run follows.
    void attemptEnded(const RunPtr& run, const QString& tool, const QUuid& id, double duration, bool fallback, bool stalled,
                      std::optional<QString> failure);
    bool runGoesOn(const RunPtr& run, const QUuid& id);
    void endRun(const RunPtr& run);
    bool olderRunsLive(const RunPtr& run) const;
    // Calls `then` once `ready` holds, checked now and whenever a run ends or a publish answers.
    void whenReady(std::function<bool()> ready, std::function<void()> then);
    void recheckWaiters();
    // The second half of a Secure Mode stop: fails the touching jobs and waits for them to
    // settle until `deadline`.
    void stopTouchingJobs(const QSet<QUuid>& touching, std::function<void()> done, const QDeadlineTimer& deadline);

    void appendFailed(const QString& source, const QString& output, const QString& text, std::function<void()> appended = {});
    // The jobs of a split's spans; a span without an end runs to the end of the file.
    void enqueueSpans(const QString& source, const QList<double>& bounds, bool lossless, bool openEnd);
    void planJoin(const QStringList& parts, bool isVideo, const std::optional<QList<int>>& kept, const QString& output,
                  const QString& listPath);

    Services m_services;
    QList<Job> m_jobs;
    // The place of each listed job among the appends, in step with m_jobs: the request it came
    // from (a name choice, or the append itself) in its high bits, its rank in that request low.
    QList<quint64> m_jobOrder;
    quint64 m_nextRequest = 1;
    static constexpr int kRankBits = 20;
    quint64 newRequestPlace() { return m_nextRequest++ << kRankBits; }
    // While a name choice hands its names over, the jobs appended take its place in order.
    struct AppendScope {
        quint64 place = 0;
        quint64 rank = 0;
    };
    std::optional<AppendScope> m_appendScope;
    // Name choices not answered yet, in the order they were asked for. One waits for earlier
    // ones in the same folder (so names there go in that order); others go at once, so a folder
    // whose disk stopped answering holds only choices in itself.
    struct NameChoice {
        quint64 place = 0;
        QStringList candidates;
        QSet<QString> folders;
        std::function<void(const QStringList&)> chosen;
        std::shared_ptr<void> probing;
        bool started = false;
    };
    QList<std::shared_ptr<NameChoice>> m_nameChoices;
    void startNameChoices();
    void askNames(const std::shared_ptr<NameChoice>& choice);
    // Appends whose preparation hasn't answered yet: their order, output, and whether a
    // startQueue() came after them.
    struct PendingAppend {
        QString output;
        bool startWhenListed = false;
        std::shared_ptr<void> probing; // the append's share of probingOperations()
    };
    QMap<quint64, PendingAppend> m_pendingAppends; // by place
    // Finished jobs whose file is taking its name.
    QSet<QUuid> m_publishing;
    // Temporaries being deleted (a path may be deleted more than once at a time).
    QHash<QString, int> m_discarding;
    // The concat lists written in a private join folder (vault or private work folder).
    QSet<QString> m_privateJoinLists;
    bool m_isRunning = false;
    std::optional<LanguageChoice> m_pendingLanguageChoice;
    int m_probingOperations = 0;

    quint64 m_nextGeneration = 1;
    RunPtr m_currentRun;
    QList<RunPtr> m_liveRuns;
    QList<std::pair<std::function<bool()>, std::function<void()>>> m_waiters;
    // Outputs chosen and not appended yet (their operations may still probe).
    QSet<QString> m_reservedOutputs;
    // The parent of the runs' ffmpeg runners: destroying it kills their children.
    QObject* m_runners = nullptr;
};

} // namespace varnel
