#include "convert/ConvertModel.h"

#include "convert/PartialOutputs.h"

#include "ListedJobs.h"
#include "mediatools/StallLimit.h"
#include "platform/UserDefaults.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace varnel;
using Kind = ConvertJob::State::Kind;

namespace {

// A stand-in for ffmpeg. Its second argument says what to do; the path it writes comes last
// (the output's temporary name). Every start leaves "started-<that name>" with its pid beside
// it, and notes an
// "overlap" when another stand-in is still alive at that moment. An output's content is the
// length the fake probe reports for it. "stopfail" and "stopok" stop the process $STOP_PID
// (a mount's) once they have written, and leave the file $STOP_MARK.
const char* kFakeFFmpeg = R"sh(
for a; do out=$a; done
folder=$(dirname "$out")
for f in "$folder"/started-*; do
    [ -f "$f" ] || continue
    p=$(cat "$f")
    if [ "$p" != $$ ] && kill -0 "$p" 2>/dev/null; then echo overlap >> "$folder/overlap"; fi
done
echo $$ > "$folder/started-$(basename "$out")"
case "$2" in
    ok) echo out_time_ms=500000; echo out_time_ms=N/A; printf 10 > "$out" ;;
    len=*) printf '%s' "${2#len=}" > "$out" ;;
    fail) printf partial > "$out"; echo "Invalid data found when processing input" >&2; exit 1 ;;
    fallbackfail) printf partial > "$out"; echo "Fallback broke too" >&2; exit 1 ;;
    silent) exit 3 ;;
    hang) printf partial > "$out"; exec sleep 60 ;;
    stubborn) printf partial > "$out"; trap '' TERM; sleep 60 ;;
    writing) printf partial > "$out"; while :; do printf x >> "$out"; sleep 0.1; done ;;
    stopfail) printf partial > "$out"; kill -STOP "$STOP_PID"; touch "$STOP_MARK"
        echo "Invalid data found when processing input" >&2; exit 1 ;;
    stopok) printf 10 > "$out"; kill -STOP "$STOP_PID"; touch "$STOP_MARK" ;;
    appear) printf 10 > "$out"
        final=$(basename "$out" | sed 's/^\.//; s/\.olvex-varnel-part\././')
        printf "someone else's" > "$folder/$final" ;;
esac
)sh";

} // namespace

class ConvertQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tool = test::writeScript(dir.path(), QStringLiteral("ffmpeg"), QString::fromLatin1(kFakeFFmpeg));
        QDir().mkpath(dir.file("out"));
        model = std::make_unique<ConvertModel>(services());
    }

    ConvertModel::Services services()
    {
        ConvertModel::Services s;
        s.provideFFmpeg = [this](ConvertModel::Services::ToolDone done) {
            if (toolMissing)
                done(std::nullopt, QStringLiteral("ffmpeg isn't installed."));
            else
                done(tool, {});
        };
        s.ffmpegUsable = [this] { return !toolMissing; };
        s.probeDuration = [](const QString& path, ConvertModel::Services::DurationDone done) {
            bool ok = false;
            const double seconds = test::readFile(path).toDouble(&ok);
            done(ok ? std::optional<double>(seconds) : std::nullopt);
        };
        s.readDuration = [](const QString&, ConvertModel::Services::DurationDone done) { done(0.0); };
        // Reads an output back as the fake probe does: its content is its length.
        s.checkOutput = [](const QString& path, const OutputCheck::Expected& expected,
                           ConvertModel::Services::CheckDone done) {
            bool ok = false;
            const double seconds = test::readFile(path).toDouble(&ok);
            if (expected.leastSeconds > 0 && (!ok || seconds < expected.leastSeconds))
                done(OutputCheck::Problem{OutputCheck::Problem::Kind::TooShort, false, QStringLiteral("too short")});
            else
                done(std::nullopt);
        };
        s.probeStreams = [](const QString&, ConvertModel::Services::StreamsDone done) { done(std::nullopt); };
        s.probeSource = [this](const QString& path, ConvertModel::Services::SourceDone done) {
            if (sourceProbe)
                sourceProbe(path, std::move(done));
            else
                done(std::nullopt);
        };
        s.secureActive = [this] { return secure; };
        s.secureRoots = [this] { return roots; };
        s.vaultPath = [this] { return vault; };
        s.joinFolder = [this](QString*) { return dir.file("Olvex Varnel Join"); };
        s.notePartial = [this](const QString& path, bool isPrivate) { noted.append({path, isPrivate}); };
        s.forgetPartial = [this](const QString& path) { forgotten.append(path); };
        return s;
    }

    QString out(const QString& name) const { return dir.file(QStringLiteral("out/") + name); }

    ConvertJob fakeJob(const QString& behaviour, const QString& output, double expected = 0,
                       std::optional<QString> fallback = std::nullopt)
    {
        ConvertJob job;
        job.source = dir.file("source.mp4");
        job.output = output;
        job.label = behaviour;
        job.arguments = {"-y", behaviour, output};
        if (fallback)
            job.fallbackArguments = QStringList{"-y", *fallback, output};
        job.sourceDuration = 1;
        job.expectedDuration = expected;
        return job;
    }

    ConvertJob::State stateOf(const QUuid& id) const { return model->job(id).value().state; }
    bool settled() const
    {
        return !model->isRunning() && model->probingOperations() == 0 && std::none_of(model->jobs().begin(), model->jobs().end(), [](const ConvertJob& j) {
            return j.state.is(Kind::Waiting) || j.state.is(Kind::Running);
        });
    }
    qint64 startedPid(const QString& output) const
    {
        const QFileInfo written(PartialOutputs::temporaryPath(output));
        return test::readFile(written.path() + "/started-" + written.fileName()).trimmed().toLongLong();
    }
    bool started(const QString& output) const { return startedPid(output) > 0; }

    test::TempDir dir;
    QString tool;
    bool toolMissing = false;
    bool secure = false;
    QStringList roots;
    std::optional<QString> vault;
    std::function<void(const QString&, ConvertModel::Services::SourceDone)> sourceProbe;
    std::unique_ptr<ConvertModel> model;
    QList<std::pair<QString, bool>> noted; // (temporary path, private)
    QStringList forgotten;
};

TEST_F(ConvertQueueTest, FreeNamesSkipFilesAndUnfinishedJobs)
{
    // Each name asked here is let go again, so only files and jobs hold names.
    const auto freeName = [this](const QString& candidate) {
        const QString name = test::chosenName(*model, candidate);
        model->releaseOutput(name);
        return name;
    };
    dir.write("out/clip.mp4", "x");
    ConvertJob waiting = fakeJob("ok", out("clip 2.mp4"));
    test::appendListed(*model, waiting);
    EXPECT_EQ(freeName(out("clip.mp4")), out("clip 3.mp4"));

    model->setJobState(waiting.id, ConvertJob::State::done());
    EXPECT_EQ(freeName(out("clip.mp4")), out("clip 2.mp4")); // done and its file gone

    model->setJobState(waiting.id, ConvertJob::State::failed("x"));
    EXPECT_EQ(freeName(out("clip.mp4")), out("clip 3.mp4")); // a failed job keeps its name

    for (int n = 3; n <= 99; ++n)
        dir.write(QStringLiteral("out/clip %1.mp4").arg(n), "x");
    const QString uuidName = QFileInfo(freeName(out("clip.mp4"))).fileName();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^clip [0-9A-F]{6}\\.mp4$")).match(uuidName).hasMatch()) << uuidName.toStdString();

    dir.write("out/notes", "x");
    EXPECT_EQ(freeName(out("notes")), out("notes 2."));
    EXPECT_EQ(freeName(out("free.mp3")), out("free.mp3"));
}

// Names are chosen on a worker: choices and appends still in flight hold their names, so jobs
// added at once never share one, and a batch is listed in the order it was asked for.
TEST_F(ConvertQueueTest, NamesChosenAtOnceNeverMeetAndBatchesKeepTheirOrder)
{
    toolMissing = true; // only names and order matter here
    dir.write("out/clip.mp4", "x");
    QStringList names;
    for (int i = 0; i < 3; ++i)
        model->uniqueOutputURL(out("clip.mp4"), [&names](const QString& name) { names.append(name); });
    model->uniqueOutputURLs({out("clip.mp4"), out("clip.mp4")}, [&names](const QStringList& batch) { names += batch; });
    ASSERT_TRUE(test::waitFor([&] { return names.size() == 5; }));
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 5) << names.join(", ").toStdString();
    EXPECT_FALSE(names.contains(out("clip.mp4")));

    // A job being appended holds its name too; a chosen one is let go once its job is listed.
    const ConvertJob pending = fakeJob("ok", out("pending.mp4"));
    model->appendJob(pending);
    EXPECT_EQ(test::chosenName(*model, out("pending.mp4")), out("pending 2.mp4"));

    const QStringList files{dir.write("a.wav", "x"), dir.write("b.wav", "x"), dir.write("c.wav", "x")};
    model->convertAudio(files, AudioConvertFormat::Mp3_320);
    ASSERT_TRUE(test::waitFor([&] { return model->probingOperations() == 0 && settled(); }));
    QStringList sources;
    for (const ConvertJob& job : model->jobs())
        sources.append(job.source);
    EXPECT_EQ(sources, (QStringList{pending.source} + files));
}

TEST_F(ConvertQueueTest, AppendListsPathsAndReadsOnlyOurConcatLists)
{
    const QString ours = dir.write("Olvex Varnel Join/A.txt", "file '/p/It'\\''s.mp4'\nfile '/p/b.mp4'\n");
    const QString foreign = dir.write("elsewhere/Olvex Varnel Join x.txt", "file '/p/secret.mp4'\n");
    ConvertJob job = fakeJob("ok", out("j.mp4"));
    job.arguments = {"-f", "concat", "-i", foreign, "-i", ours, out("j.mp4")};
    test::appendListed(*model, job);
    EXPECT_EQ(model->jobs().last().paths,
              (QStringList{job.source, foreign, ours, "/p/It's.mp4", "/p/b.mp4", out("j.mp4"), ours}));
    EXPECT_EQ(model->jobs().last().arguments, job.arguments); // outside Secure Mode nothing moves
}

TEST_F(ConvertQueueTest, SecureModeKeepsPrivateOutputsInside)
{
    secure = true;
    const QString privateFolder = dir.file("Private");
    roots = {privateFolder};
    dir.write("Private/a.mp4", "x");
    dir.write("Private/a (converted).mp3", "taken");

    ConvertJob job = fakeJob("ok", out("a (converted).mp3"), 0, QStringLiteral("ok"));
    job.source = privateFolder + "/a.mp4";
    test::appendListed(*model, job);
    const ConvertJob besides = model->jobs().last();
    EXPECT_EQ(besides.output, privateFolder + "/a (converted) 2.mp3");
    EXPECT_EQ(besides.arguments.last(), besides.output);
    EXPECT_EQ(besides.fallbackArguments->last(), besides.output);

    vault = dir.file("Vault");
    test::appendListed(*model, job);
    EXPECT_EQ(model->jobs().last().output, dir.file("Vault") + "/a (converted).mp3");

    ConvertJob inside = job;
    inside.output = privateFolder + "/keep.mp3";
    inside.arguments.last() = inside.output;
    test::appendListed(*model, inside);
    EXPECT_EQ(model->jobs().last().output, privateFolder + "/keep.mp3");
}

TEST_F(ConvertQueueTest, RunsJobsInOrderWithProgressAndFailureTexts)
{
    const ConvertJob first = fakeJob("ok", out("1.mp4"));
    const ConvertJob broken = fakeJob("fail", out("2.mp4"));
    const ConvertJob silent = fakeJob("silent", out("3.mp4"));
    const ConvertJob last = fakeJob("ok", out("4.mp4"));
    QList<double> progress;
    QObject::connect(model.get(), &ConvertModel::jobsChanged, [&] {
        if (const auto job = model->job(first.id); job && job->state.is(Kind::Running))
            progress.append(job->state.progress);
    });
    for (const ConvertJob& job : {first, broken, silent, last})
        test::appendListed(*model, job);
    model->startQueue();
    model->startQueue();
    EXPECT_TRUE(model->isRunning());
    ASSERT_TRUE(test::waitFor([&] { return settled(); }));

    EXPECT_EQ(stateOf(first.id), ConvertJob::State::done());
    EXPECT_EQ(stateOf(broken.id), ConvertJob::State::failed("Invalid data found when processing input"));
    EXPECT_EQ(stateOf(silent.id), ConvertJob::State::failed("exit 3"));
    EXPECT_EQ(stateOf(last.id), ConvertJob::State::done());
    // Started, two progress lines, then the file taking its name (not measured).
    EXPECT_EQ(progress, (QList<double>{-1, 0.5, -1, -1}));
    EXPECT_FALSE(QFile::exists(out("2.mp4")));
    EXPECT_TRUE(QFile::exists(out("4.mp4")));
    EXPECT_FALSE(QFile::exists(out("overlap")));
}

TEST_F(ConvertQueueTest, FallbackAndLengthCheck)
{
    struct Case {
        const char* name;
        const char* first;
        std::optional<QString> fallback;
        ConvertJob::State expected;
        bool outputKept;
    };
    const Case cases[] = {
        {"long enough", "len=95", std::nullopt, ConvertJob::State::done(), true},
        {"short, fallback", "len=94.9", QStringLiteral("len=95"), ConvertJob::State::done(), true},
        {"short, fallback short too", "len=94.9", QStringLiteral("len=94"), ConvertJob::State::failed(ConvertModel::incompleteJoinText()), false},
        {"short, no fallback", "len=94.9", std::nullopt, ConvertJob::State::failed(ConvertModel::incompleteJoinText()), false},
        {"unreadable length", "silent", std::nullopt, ConvertJob::State::failed("exit 3"), false},
        {"failed, fallback", "fail", QStringLiteral("len=96"), ConvertJob::State::done(), true},
        {"both fail", "fail", QStringLiteral("fallbackfail"), ConvertJob::State::failed("Fallback broke too"), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = out(QStringLiteral("case%1.mp4").arg(++n));
        const ConvertJob job = fakeJob(QString::fromLatin1(c.first), output, 100, c.fallback);
        test::appendListed(*model, job);
        QList<Kind> kinds;
        const auto watch = QObject::connect(model.get(), &ConvertModel::jobsChanged, [&] {
            const Kind kind = model->job(job.id)->state.kind;
            if (kinds.isEmpty() || kinds.last() != kind)
                kinds.append(kind);
        });
        model->startQueue();
        ASSERT_TRUE(test::waitFor([&] { return settled(); }));
        QObject::disconnect(watch);
        // The job stays running from its first attempt through its fallback.
        EXPECT_EQ(kinds, (QList<Kind>{Kind::Running, c.expected.kind}));
        EXPECT_EQ(stateOf(job.id), c.expected);
        EXPECT_EQ(QFile::exists(output), c.outputKept);
        if (c.fallback && c.expected.is(Kind::Done)) {
            // The fallback's file, not the first one, read back as any output is.
            EXPECT_EQ(test::readFile(output), c.fallback->mid(4).toUtf8());
        }
    }
}

TEST_F(ConvertQueueTest, MissingToolFailsEveryWaitingJob)
{
    toolMissing = true;
    ConvertJob reported;
    reported.source = dir.file("x.mp4");
    reported.output = out("x (rotated).mp4");
    reported.label = QStringLiteral("Edit");
    reported.state = ConvertJob::State::failed(QStringLiteral("Couldn't read this video."));
    test::appendListed(*model, reported);
    const ConvertJob a = fakeJob("ok", out("a.mp4"));
    const ConvertJob b = fakeJob("ok", out("b.mp4"));
    test::appendListed(*model, a);
    test::appendListed(*model, b);
    EXPECT_FALSE(model->hasFFmpeg());
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return settled(); }));
    EXPECT_EQ(stateOf(a.id), ConvertJob::State::failed("ffmpeg isn't installed."));
    EXPECT_EQ(stateOf(b.id), ConvertJob::State::failed("ffmpeg isn't installed."));
    EXPECT_EQ(stateOf(reported.id), reported.state);
    EXPECT_FALSE(model->isRunning());
}

TEST_F(ConvertQueueTest, CancelStopsTheChildAndDeletesOnlyItsOwnOutput)
{
    const ConvertJob running = fakeJob("hang", out("run.mp4"));
    const ConvertJob waiting = fakeJob("ok", out("wait.mp4"));
    test::appendListed(*model, running);
    test::appendListed(*model, waiting);
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return started(out("run.mp4")); }));
    const qint64 pid = startedPid(out("run.mp4"));

    model->cancelAll();
    EXPECT_FALSE(model->isRunning());
    EXPECT_EQ(stateOf(running.id), ConvertJob::State::failed("Cancelled"));
    EXPECT_EQ(stateOf(waiting.id), ConvertJob::State::failed("Cancelled"));
    ASSERT_TRUE(test::waitFor([&] { return test::processEnded(pid); }));
    ASSERT_TRUE(test::waitFor([&] { return !QFile::exists(out("run.mp4")); }));
    EXPECT_FALSE(started(out("wait.mp4")));

    // A file that turns up at a job's output before it runs is never overwritten or deleted.
    const QString appeared = dir.write("out/appeared.mp4", "someone else's");
    const ConvertJob late = fakeJob("ok", appeared);
    test::appendListed(*model, late);
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return settled(); }));
    EXPECT_EQ(stateOf(late.id), ConvertJob::State::failed(ConvertModel::outputAppearedText()));
    EXPECT_EQ(test::readFile(appeared), QByteArray("someone else's"));
    model->cancelAll();
    EXPECT_EQ(test::readFile(appeared), QByteArray("someone else's"));
}

TEST_F(ConvertQueueTest, StartCancelStartNeverRunsTwoChildren)
{
    const ConvertJob stubborn = fakeJob("stubborn", out("stubborn.mp4"));
    test::appendListed(*model, stubborn);
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return started(out("stubborn.mp4")); }));
    const qint64 pid = startedPid(out("stubborn.mp4"));
    model->cancelAll();

    const ConvertJob next = fakeJob("ok", out("next.mp4"));
    test::appendListed(*model, next);
    model->startQueue();
    EXPECT_TRUE(model->isRunning());
    // The stubborn child ignores SIGTERM until the runner kills it; only then may the next start.
    ASSERT_TRUE(test::waitFor([&] { return stateOf(next.id).is(Kind::Done); }, 60000));
    EXPECT_TRUE(test::processEnded(pid));
    EXPECT_FALSE(QFile::exists(out("overlap")));
    EXPECT_FALSE(QFile::exists(out("stubborn.mp4")));
    ASSERT_TRUE(test::waitFor([&] { return !model->isRunning(); }));
}

TEST_F(ConvertQueueTest, SecureStopWaitsForTheStoppedChildAndRunsTheRest)
{
    const QString privateFolder = dir.file("Private");
    QDir().mkpath(privateFolder);
    ConvertJob inside = fakeJob("hang", privateFolder + "/run.mp4");
    inside.source = privateFolder + "/source.mp4";
    ConvertJob insideWaiting = fakeJob("ok", privateFolder + "/wait.mp4");
    insideWaiting.source = privateFolder + "/source.mp4";
    const ConvertJob outside = fakeJob("ok", out("outside.mp4"));
    test::appendListed(*model, inside);
    test::appendListed(*model, outside);
    test::appendListed(*model, insideWaiting);
    const QString list = dir.write("Olvex Varnel Join/L.txt", "file 'x'\n");
    ConvertJob joined = fakeJob("ok", privateFolder + "/joined.mp4");
    joined.arguments = {"-y", "ok", "-i", list, joined.output};
    joined.state = ConvertJob::State::done();
    test::appendListed(*model, joined);
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return started(privateFolder + "/run.mp4"); }));
    const qint64 pid = startedPid(privateFolder + "/run.mp4");

    bool stopped = false;
    bool childGoneAtStop = false;
    bool outputGoneAtStop = false;
    model->stopForSecureMode({privateFolder}, [&] {
        stopped = true;
        childGoneAtStop = test::processEnded(pid);
        outputGoneAtStop = !QFile::exists(PartialOutputs::temporaryPath(privateFolder + "/run.mp4"));
    });
    // Where the jobs' files lie is asked on a worker.
    ASSERT_TRUE(test::waitFor([&] { return stateOf(inside.id).is(Kind::Failed); }));
    EXPECT_EQ(stateOf(inside.id), ConvertJob::State::failed(ConvertModel::secureStopText()));
    EXPECT_EQ(stateOf(insideWaiting.id), ConvertJob::State::failed(ConvertModel::secureStopText()));
    EXPECT_EQ(stateOf(joined.id), ConvertJob::State::done());
    EXPECT_FALSE(QFile::exists(list));
    ASSERT_TRUE(test::waitFor([&] { return stopped; }));
    EXPECT_TRUE(childGoneAtStop);
    EXPECT_TRUE(outputGoneAtStop);
    ASSERT_TRUE(test::waitFor([&] { return settled(); }));
    EXPECT_EQ(stateOf(outside.id), ConvertJob::State::done());
    EXPECT_TRUE(std::none_of(noted.begin(), noted.end(), [](const auto& entry) { return entry.second; }))
        << "Secure Mode was off: nothing is private";
}

TEST_F(ConvertQueueTest, SecureStopOfWaitingJobsLeavesTheRunAlone)
{
    const QString privateFolder = dir.file("Private");
    const ConvertJob running = fakeJob("hang", out("run.mp4"));
    ConvertJob inside = fakeJob("ok", privateFolder + "/wait.mp4");
    test::appendListed(*model, running);
    test::appendListed(*model, inside);
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return started(out("run.mp4")); }));
    bool stopped = false;
    model->stopForSecureMode({privateFolder}, [&] { stopped = true; });
    ASSERT_TRUE(test::waitFor([&] { return stopped; }));
    EXPECT_TRUE(stateOf(running.id).is(Kind::Running));
    EXPECT_TRUE(model->isRunning());
    EXPECT_EQ(stateOf(inside.id), ConvertJob::State::failed(ConvertModel::secureStopText()));
    model->cancelAll();
}

TEST_F(ConvertQueueTest, RemoveAndClearLeaveRunningJobs)
{
    const ConvertJob running = fakeJob("hang", out("run.mp4"));
    const ConvertJob waiting = fakeJob("ok", out("wait.mp4"));
    ConvertJob failed = fakeJob("ok", out("f.mp4"));
    failed.state = ConvertJob::State::failed("x");
    test::appendListed(*model, running);
    test::appendListed(*model, waiting);
    test::appendListed(*model, failed);
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return started(out("run.mp4")); }));
    model->remove(*model->job(running.id));
    model->clearFinished();
    ASSERT_EQ(model->jobs().size(), 2);
    model->remove(*model->job(waiting.id));
    ASSERT_EQ(model->jobs().size(), 1);
    model->cancelAll();
    model->clearFinished();
    EXPECT_TRUE(model->jobs().isEmpty());
}

TEST_F(ConvertQueueTest, SplitOfAnUnreadableFileKeepsTheLastStretch)
{
    toolMissing = true; // only the jobs' lists matter here
    model->splitClip(dir.file("clip.mp4"), {5, 2}, true);
    ASSERT_TRUE(test::waitFor([&] { return model->jobs().size() == 3 && settled(); }));
    const auto jobs = model->jobs();
    EXPECT_EQ(jobs.at(0).label, QStringLiteral("Part 1 · 0:00–0:02 (precise)"));
    EXPECT_EQ(jobs.at(1).arguments.mid(2, 4), (QStringList{"-ss", "00:00:02.000", "-to", "00:00:05.000"}));
    EXPECT_EQ(jobs.at(2).label, QStringLiteral("Part 3 · from 0:05 (precise)"));
    EXPECT_EQ(jobs.at(2).arguments.mid(2, 3), (QStringList{"-ss", "00:00:05.000", "-i"}));
    EXPECT_EQ(jobs.at(2).output, dir.file("clip (part 3).mp4"));
}

TEST_F(ConvertQueueTest, TwoExportsOfOneFileAtOnceGetTwoNames)
{
    toolMissing = true; // only the names matter here
    sourceProbe = [](const QString& path, ConvertModel::Services::SourceDone done) {
        // Answers later, as ffprobe does: both exports choose their names before either appends.
        QTimer::singleShot(0, [path, done] {
            EditSource source;
            source.path = path;
            source.size = {320, 180};
            source.duration = 2;
            source.hasVideo = true;
            done(source);
        });
    };
    const QString clip = dir.write("clip.mp4", "x");
    model->enqueueEdit({clip}, VideoEditOptions(), std::nullopt);
    model->enqueueEdit({clip}, VideoEditOptions(), std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return model->jobs().size() == 2 && settled(); }));
    EXPECT_EQ(model->jobs().at(0).output, dir.file("clip (converted).mp4"));
    EXPECT_EQ(model->jobs().at(1).output, dir.file("clip (converted) 2.mp4"));
}

// A caller waiting for the queue to fall idle must also wait for operations whose probes have
// not answered yet: until then they have queued nothing.
TEST_F(ConvertQueueTest, OperationsCountAsProbingUntilTheyHaveQueued)
{
    toolMissing = true; // the jobs fail at once; only when they appear matters
    QList<ConvertModel::Services::SourceDone> pending;
    sourceProbe = [&pending](const QString&, ConvertModel::Services::SourceDone done) { pending.append(std::move(done)); };
    QList<int> counts;
    QObject::connect(model.get(), &ConvertModel::probingOperationsChanged, [&counts](int count) { counts.append(count); });
    const QString a = dir.write("a.mp4", "x");
    const QString b = dir.write("b.mp4", "x");

    model->exportEdit({a}, VideoEditOptions());
    model->crop({a}, CropShape::Square, true, std::nullopt);
    model->rotate({b}, EditRotation::Right);
    model->splitClip(a, {1.0}, false);
    model->joinClips({a, b}, VideoEditOptions());
    // The export and the join choose their names (on a worker) before they probe.
    ASSERT_TRUE(test::waitFor([&] { return pending.size() == 5; }));
    EXPECT_GT(model->probingOperations(), 0);
    EXPECT_TRUE(model->jobs().isEmpty());

    // The crop's probe answers: its failure is listed, the other four still probe.
    pending.takeFirst()(std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return model->jobs().size() == 1; }));
    EXPECT_GT(model->probingOperations(), 0);

    while (!pending.isEmpty())
        pending.takeFirst()(std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return model->probingOperations() == 0; }));
    // The turn, the split's two stretches, the export and the join, all after the crop.
    EXPECT_EQ(model->jobs().size(), 6);
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.first(), 1);
    EXPECT_EQ(counts.last(), 0);
}

TEST_F(ConvertQueueTest, AProbeThatNeverAnswersStopsCountingWhenItsCallbackGoes)
{
    sourceProbe = [](const QString&, ConvertModel::Services::SourceDone) {}; // dropped unanswered
    model->crop({dir.write("a.mp4", "x")}, CropShape::Square, true, std::nullopt);
    model->joinClips({dir.file("a.mp4"), dir.file("a.mp4")}, VideoEditOptions());
    // The join chooses its name first; its probe is dropped once asked.
    EXPECT_TRUE(test::waitFor([&] { return model->probingOperations() == 0; }));
    EXPECT_TRUE(model->jobs().isEmpty());
}

// The queue writes each output under a hidden temporary name beside it, and only a finished run
// gives the file its name: a quit or a crash mid-run never leaves a cut-off file there.
TEST_F(ConvertQueueTest, AnOutputHasItsNameOnlyOnceItsRunSucceeded)
{
    const ConvertJob running = fakeJob("hang", out("run.mp4"));
    const QString partial = PartialOutputs::temporaryPath(out("run.mp4"));
    EXPECT_EQ(partial, out(".run.olvex-varnel-part.mp4"));
    test::appendListed(*model, running);
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return started(out("run.mp4")) && QFile::exists(partial); }));
    EXPECT_FALSE(QFile::exists(out("run.mp4")));
    EXPECT_EQ(noted, (QList<std::pair<QString, bool>>{{partial, false}}));
    // Another job aiming at the same name while it runs gets the next one.
    EXPECT_EQ(test::chosenName(*model, out("run.mp4")), out("run 2.mp4"));
    model->cancelAll();
    // Unlisted once the worker has deleted it.
    ASSERT_TRUE(test::waitFor([&] { return settled() && !QFile::exists(partial) && forgotten.contains(partial); }));
    EXPECT_FALSE(QFile::exists(out("run.mp4")));

    const ConvertJob done = fakeJob("ok", out("done.mp4"));
    test::appendListed(*model, done);
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return settled(); }));
    EXPECT_EQ(stateOf(done.id), ConvertJob::State::done());
    EXPECT_EQ(test::readFile(out("done.mp4")), QByteArray("10"));
    EXPECT_FALSE(QFile::exists(PartialOutputs::temporaryPath(out("done.mp4"))));
    EXPECT_EQ(forgotten.last(), PartialOutputs::temporaryPath(out("done.mp4")));

    // A file that took the name while ffmpeg ran is kept; the finished one goes.
    const ConvertJob overtaken = fakeJob("appear", out("taken.mp4"));
    test::appendListed(*model, overtaken);
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return settled(); }));
    EXPECT_EQ(stateOf(overtaken.id), ConvertJob::State::failed(ConvertModel::outputAppearedText()));
    EXPECT_EQ(test::readFile(out("taken.mp4")), QByteArray("someone else's"));
    // Deleted by a worker just after the job failed.
    EXPECT_TRUE(test::waitFor([&] { return !QFile::exists(PartialOutputs::temporaryPath(out("taken.mp4"))); }));
}

TEST_F(ConvertQueueTest, QuitKillsTheRunningChildAndDeletesItsPartialFileAtOnce)
{
    // Ignores SIGTERM: only a kill ends it, so nothing here waits for a polite exit.
    const ConvertJob running = fakeJob("stubborn", out("run.mp4"));
    const ConvertJob waiting = fakeJob("ok", out("wait.mp4"));
    test::appendListed(*model, running);
    test::appendListed(*model, waiting);
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return started(out("run.mp4")); }));
    const qint64 pid = startedPid(out("run.mp4"));

    model->stopForQuit();
    EXPECT_FALSE(model->isRunning());
    // No event loop runs after a quit: the child is killed and its temporary deleted (on a
    // worker) without one. Until the journal hears of it, the temporary stays listed, so a
    // quit that ends first leaves it to the next start's sweep.
    const auto withoutEvents = [](const std::function<bool()>& done) {
        for (int i = 0; i < 6000 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    EXPECT_TRUE(withoutEvents([&] { return test::processEnded(pid); }));
    EXPECT_TRUE(withoutEvents([&] { return !QFile::exists(PartialOutputs::temporaryPath(out("run.mp4"))); }));
    EXPECT_FALSE(QFile::exists(out("run.mp4")));
    EXPECT_EQ(noted.size(), 1);
    EXPECT_EQ(stateOf(running.id), ConvertJob::State::failed("Cancelled"));
    EXPECT_EQ(stateOf(waiting.id), ConvertJob::State::failed("Cancelled"));
    EXPECT_FALSE(started(out("wait.mp4")));
}

TEST_F(ConvertQueueTest, APrivateTemporaryIsListedAsPrivate)
{
    const QString privateFolder = dir.file("Private");
    QDir().mkpath(privateFolder);
    secure = true;
    roots = {privateFolder};
    ConvertJob inside = fakeJob("ok", privateFolder + "/clip.mp4");
    inside.source = privateFolder + "/source.mp4";
    const ConvertJob outside = fakeJob("ok", out("clip.mp4"));
    test::appendListed(*model, inside);
    test::appendListed(*model, outside);
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return settled(); }));
    EXPECT_EQ(noted, (QList<std::pair<QString, bool>>{{PartialOutputs::temporaryPath(privateFolder + "/clip.mp4"), true},
                                                      {PartialOutputs::temporaryPath(out("clip.mp4")), false}}));
}

// A conversion whose output lies on a disk that stops answering (a gocryptfs mount under
// kill -STOP) while ffmpeg writes: the window's thread never waits on the disk, the run is
// stopped for making no progress and fails without a fallback run, the quit returns at once,
// and the temporary, still listed in the journal, is gone after the next start's sweep.
TEST_F(ConvertQueueTest, AConversionOnADiskThatStopsAnsweringNeverHoldsTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    test::GocryptfsMount mount(dir, dir.file("cipher"), dir.file("mnt"));
    ASSERT_TRUE(mount.mounted());
    stall_limit::set(std::chrono::milliseconds(1000));
    const auto limitBack = qScopeGuard([] { stall_limit::set(stall_limit::kDefault); });
    UserDefaults defaults(dir.file("defaults.json"));
    PartialOutputs journal(defaults);
    ConvertModel::Services journaled = services();
    journaled.notePartial = [&journal](const QString& path, bool) { journal.note(path); };
    journaled.forgetPartial = [&journal](const QString& path) { journal.forget(path); };
    model = std::make_unique<ConvertModel>(journaled);

    // Should the main thread wait on the disk anyway, the disk answers again after a while, so
    // the test ends and the heartbeat shows the wait.
    const test::ResumeAfter rescue(mount.pid(), std::chrono::seconds(40));

    const QString output = mount.point() + "/run.mp4";
    const ConvertJob job = fakeJob("writing", output, 0, QStringLiteral("ok"));
    test::appendListed(*model, job);
    model->startQueue();
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo(PartialOutputs::temporaryPath(output)).size() > 8; }));
    ASSERT_TRUE(mount.stop());
    test::MainThreadHeartbeat heartbeat;
    ASSERT_TRUE(test::waitFor([&] { return settled(); }));
    EXPECT_EQ(stateOf(job.id), ConvertJob::State::failed("ffmpeg stopped making progress and was stopped."));
    // A held main thread shows a gap of the watchdog's 40 s; a free one stays far below this.
    EXPECT_LT(heartbeat.longestGapMs(), 10000);
    QElapsedTimer quitting;
    quitting.start();
    model->stopForQuit();
    EXPECT_LT(quitting.elapsed(), 10000);

    // The next start, once the disk answers: nothing of the run is left, nor listed.
    ASSERT_TRUE(mount.resume());
    ASSERT_TRUE(test::waitFor([&] {
        journal.sweep();
        return !QFileInfo::exists(PartialOutputs::temporaryPath(output));
    }));
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_TRUE(defaults.json(PartialOutputs::kJournalKey).isUndefined());
}

// A conversion whose output's disk stops answering just as ffmpeg ends: whether the disk is full
// (after a failure) and the move of the finished file to its name (after a success) are asked
// off the main thread. A failed job fails with ffmpeg's words at once and the queue goes on with
// a job on another disk; a finished one takes its name once the disk answers again.
TEST_F(ConvertQueueTest, AConversionWhoseDiskStopsAsFFmpegEndsNeverHoldsTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    struct Case {
        const char* behaviour;
        std::optional<QString> failure; // none: the job is done
    };
    const Case cases[] = {
        {"stopfail", QStringLiteral("Invalid data found when processing input")},
        {"stopok", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const QString folder = dir.file(QString::fromLatin1(c.behaviour));
        test::GocryptfsMount mount(dir, folder + "/cipher", folder + "/mnt");
        ASSERT_TRUE(mount.mounted());
        const QString mark = folder + "/stopped";
        test::ScopedEnv stopPid{"STOP_PID", QString::number(mount.pid())};
        test::ScopedEnv stopMark{"STOP_MARK", mark};
        ConvertModel::Services s = services();
        // The stand-in's read-back, which would read the stopped disk on this thread itself.
        s.checkOutput = [](const QString&, const OutputCheck::Expected&, ConvertModel::Services::CheckDone done) {
            done(std::nullopt);
        };
        model = std::make_unique<ConvertModel>(s);

        // Should the main thread wait on the disk anyway, the disk answers again after a while,
        // so the test ends and the heartbeat shows the wait.
        const test::ResumeAfter rescue(mount.pid(), std::chrono::seconds(40));

        const QString output = mount.point() + "/run.mp4";
        const ConvertJob onStoppedDisk = fakeJob(QString::fromLatin1(c.behaviour), output);
        const ConvertJob elsewhere = fakeJob("ok", out(QString::fromLatin1(c.behaviour) + ".mp4"));
        test::appendListed(*model, onStoppedDisk);
        test::appendListed(*model, elsewhere);
        test::MainThreadHeartbeat heartbeat;
        model->startQueue();
        ASSERT_TRUE(test::waitFor([&] { return QFile::exists(mark); }));
        if (c.failure) {
            ASSERT_TRUE(test::waitFor([&] { return settled(); }));
            EXPECT_EQ(stateOf(onStoppedDisk.id), ConvertJob::State::failed(*c.failure));
            EXPECT_EQ(stateOf(elsewhere.id), ConvertJob::State::done());
        } else {
            // The move waits for the disk, on a worker; the job after it, on another disk, runs
            // and finishes meanwhile, and a quit leaves the move to end by itself.
            ASSERT_TRUE(test::waitFor([&] { return stateOf(elsewhere.id).is(Kind::Done); }));
            EXPECT_EQ(stateOf(onStoppedDisk.id), ConvertJob::State::running(-1));
            EXPECT_TRUE(model->isRunning());
            QElapsedTimer quitting;
            quitting.start();
            model->stopForQuit();
            EXPECT_LT(quitting.elapsed(), 10000);
            EXPECT_EQ(stateOf(onStoppedDisk.id), ConvertJob::State::running(-1));
        }
        ASSERT_TRUE(mount.resume());
        ASSERT_TRUE(test::waitFor([&] { return settled(); }));
        if (!c.failure) {
            EXPECT_EQ(stateOf(onStoppedDisk.id), ConvertJob::State::done());
            EXPECT_EQ(test::readFile(output), QByteArray("10"));
            EXPECT_EQ(stateOf(elsewhere.id), ConvertJob::State::done());
        }
        EXPECT_TRUE(test::waitFor([&] { return !QFileInfo::exists(PartialOutputs::temporaryPath(output)); }));
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
        model.reset();
    }
}

// Adding a job looks beside its output for a free name, and in Secure Mode at where its files
// lie: on a disk that stopped answering both wait on a worker. The window goes on, a job added
// meanwhile on another disk is listed (and run), and the waiting one is listed, in the order it
// was asked for, once its disk answers again.
TEST_F(ConvertQueueTest, AddingAJobBesideAStoppedDiskNeverHoldsTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    toolMissing = true; // jobs fail at once when run: only when they are listed matters
    struct Case {
        const char* name;
        const char* source;     // on the mount
        const char* blockedName; // on the mount: the first look that waits for the disk
        std::function<void(ConvertModel&, const QString& source)> add;
        QStringList outputs; // on the mount, in order
        bool secure = false;
    };
    const Case cases[] = {
        {"conversion", "a.wav", "a (converted).mp3",
         [](ConvertModel& m, const QString& source) { m.convertAudio({source}, AudioConvertFormat::Mp3_320); },
         {"a (converted).mp3"}},
        {"trim", "a.mp4", "a (trimmed).mp4", [](ConvertModel& m, const QString& source) { m.trim(source, true, 0, 1); },
         {"a (trimmed).mp4"}},
        {"split", "a.mp4", "a (part 1).mp4", [](ConvertModel& m, const QString& source) { m.split(source, {0.5}, true, 1); },
         {"a (part 1).mp4", "a (part 2).mp4"}},
        // A private file's output outside Secure Mode's places moves beside it.
        {"secure placement", "a.mp4", "a (converted).mp4",
         [this](ConvertModel& m, const QString& source) {
             ConvertJob job = fakeJob("ok", out("a (converted).mp4"));
             job.source = source;
             m.appendJob(job);
             m.startQueue();
         },
         {"a (converted).mp4"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.file(QString::fromLatin1(c.name));
        test::GocryptfsMount mount(dir, folder + "/cipher", folder + "/mnt");
        ASSERT_TRUE(mount.mounted());
        const QString source = mount.point() + "/" + QString::fromLatin1(c.source);
        QFile sourceFile(source);
        ASSERT_TRUE(sourceFile.open(QIODevice::WriteOnly) && sourceFile.write("1") == 1);
        sourceFile.close();
        secure = c.secure;
        roots = c.secure ? QStringList{mount.point()} : QStringList();
        model = std::make_unique<ConvertModel>(services());

        QStringList listed;
        {
            const test::StoppedDiskWatchdog stopped(mount, std::chrono::seconds(40));
            ASSERT_TRUE(stopped.stopped());
            ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(mount.point() + "/" + QString::fromLatin1(c.blockedName)));
            test::MainThreadHeartbeat heartbeat;
            c.add(*model, source);
            // A job on a healthy disk, added after it (outside Secure Mode, whose places include
            // the stopped disk), is listed and run meanwhile.
            std::optional<QUuid> healthy;
            if (!c.secure) {
                model->convertAudio({dir.write(QString::fromLatin1(c.name) + ".wav", "1")}, AudioConvertFormat::Flac);
                ASSERT_TRUE(test::waitFor([&] {
                    return model->jobs().size() == 1 && model->jobs().first().state == ConvertJob::State::failed("ffmpeg isn't installed.");
                }));
                healthy = model->jobs().first().id;
            } else {
                QTest::qWait(500); // the append waits on its worker
            }
            EXPECT_TRUE(std::none_of(model->jobs().begin(), model->jobs().end(), [&](const ConvertJob& job) {
                return job.output.startsWith(mount.point());
            }));
            EXPECT_GT(model->probingOperations(), 0);
            // A held main thread shows the watchdog's 40 s; a free one stays far below this.
            EXPECT_LT(heartbeat.longestGapMs(), 10000);
        }
        ASSERT_TRUE(test::waitFor([&] { return model->probingOperations() == 0 && settled(); }));
        for (const ConvertJob& job : model->jobs())
            listed.append(job.output);
        QStringList expected;
        for (const QString& name : c.outputs)
            expected.append(mount.point() + "/" + name);
        if (!c.secure)
            expected.append(dir.file(QString::fromLatin1(c.name) + " (converted).flac"));
        EXPECT_EQ(listed, expected); // the order they were asked for
        model.reset();
    }
}

// Secure Mode closes while a job's files lie on a disk that stopped answering: where they lie is
// asked on a worker, the window goes on, and the stop ends within its bound, the paths it
// couldn't resolve counted by their spelling.
TEST_F(ConvertQueueTest, LeavingSecureModeWithAJobOnAStoppedDiskEndsWithinItsBound)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    test::GocryptfsMount mount(dir, dir.file("cipher"), dir.file("mnt"));
    ASSERT_TRUE(mount.mounted());
    ConvertJob onStoppedDisk = fakeJob("ok", mount.point() + "/out.mp4");
    onStoppedDisk.source = mount.point() + "/in.mp4";
    test::appendListed(*model, onStoppedDisk);
    const QString privateFolder = dir.file("Private");
    QDir().mkpath(privateFolder);
    ConvertJob inside = fakeJob("ok", privateFolder + "/wait.mp4");
    inside.source = privateFolder + "/source.mp4";
    test::appendListed(*model, inside);

    const test::StoppedDiskWatchdog stopped(mount, std::chrono::seconds(40));
    ASSERT_TRUE(stopped.stopped());
    ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(onStoppedDisk.source));
    test::MainThreadHeartbeat heartbeat;
    QElapsedTimer leaving;
    leaving.start();
    bool left = false;
    model->stopForSecureMode({privateFolder}, [&left] { left = true; });
    ASSERT_TRUE(test::waitFor([&] { return left; }));
    // The bound is 5 s; the watchdog's 40 s show a stop that waited for the disk.
    EXPECT_LT(leaving.elapsed(), 20000);
    EXPECT_LT(heartbeat.longestGapMs(), 10000);
    EXPECT_EQ(stateOf(inside.id), ConvertJob::State::failed(ConvertModel::secureStopText()));
    EXPECT_EQ(stateOf(onStoppedDisk.id), ConvertJob::State::waiting());
}
