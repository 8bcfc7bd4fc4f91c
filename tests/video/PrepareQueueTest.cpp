/*
 * Tests PrepareQueue, which turns paths into video jobs and prepares them one at a time, and
 * PrepareLaunchReport, which prints the queue's progress and results. In most tests the preparer
 * is a callback that parks each request in a list; the test then answers it with success or
 * failure, which moves the queue to its next job. Listing runs on a worker thread, so tests wait
 * for the jobs or for the end of the listings before they look. The report tests add a temporary
 * output file to the same fixture, and the last test runs the real preparer and copy store on
 * generated videos.
 */
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/VideoPreparer.h"
#include "video/PrepareLaunchReport.h"
#include "video/PrepareQueue.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdio>

namespace varnel {
namespace {

using Kind = PrepareQueue::JobState::Kind;
using State = PrepareQueue::JobState;

// A queue over a folder of empty files, with a preparer answered by the test.
class PrepareQueueTest : public testing::Test {
protected:
    // A preparation the queue has asked for. Its job stays running until the test calls done.
    struct Pending {
        VideoPreparer::Request request;
        VideoPreparer::Completion done;
    };

    PrepareQueueTest()
    {
        // Of these eight files five can become jobs: three .mkv, one .avi and one .webm. The
        // hidden file, the .mp4 and the .mp3 are there to be left out.
        for (const char* name : {"Shows/file 10.mkv", "Shows/file 2.mkv", "Shows/File 3.avi", "Shows/.hidden.mkv",
                                 "Shows/clip.mp4", "Shows/song.mp3", "Shows/deeper/Extra.webm", "Single.mkv"})
            dir.write(QString::fromUtf8(name), "");
        queue = makeQueue();
    }

    std::unique_ptr<PrepareQueue> makeQueue()
    {
        PrepareQueue::Services services;
        // Copied when the queue is made, so a test that sets listFolders must call makeQueue
        // again. The callbacks below read the fixture's members at each call, so changes to
        // library, prepared or failReplace count at once.
        services.listFolders = listFolders; // none: the real folder walk
        services.libraryTrack = [this](const QString& id) -> std::optional<Track> {
            const auto found = std::find_if(library.cbegin(), library.cend(), [&id](const Track& t) { return t.id == id; });
            return found == library.cend() ? std::nullopt : std::optional(*found);
        };
        services.existingCopy = [this](const QString& path) -> std::optional<QString> {
            return prepared.contains(path) ? std::optional(path + QStringLiteral(".mp4")) : std::nullopt;
        };
        // Only stores the request and returns, so nothing finishes until the test decides so.
        services.prepare = [this](const VideoPreparer::Request& request, VideoPreparer::Completion done) {
            pending.push_back({request, std::move(done)});
        };
        services.replaceOriginal = [this](const QString& original, const QString& copy) {
            replaced.append(original + QStringLiteral(" <- ") + copy);
            ConvertedCopyStore::ReplaceResult result;
            if (failReplace)
                result.error = QStringLiteral("The disk is full.");
            else
                result.newPath = original.chopped(4) + QStringLiteral(".mp4");
            return result;
        };
        services.rekey = [this](const QString& from, const QString& to) { rekeys.append(from + QStringLiteral(" -> ") + to); };
        services.rescanLibrary = [this] { ++rescans; };
        services.confirm = [this](const QString& message, const QString& text) {
            confirmations.append(message);
            informative = text;
            return confirmAnswer;
        };
        return std::make_unique<PrepareQueue>(std::move(services));
    }

    QString path(const char* relative) const { return dir.file(QString::fromUtf8(relative)); }
    // Waits until the queue holds `count` jobs (folder listings run on a worker thread).
    bool enqueueAndWait(const QStringList& paths, bool replace, qsizetype count)
    {
        // enqueue returns before the folders are listed. The count has to match exactly, so one
        // job too many also ends in a timeout and false.
        queue->enqueue(paths, replace);
        return test::waitFor([&] { return queue->jobs().size() == count; }, 10000);
    }
    QStringList names() const
    {
        QStringList names;
        for (const auto& job : queue->jobs())
            names.append(QFileInfo(job.url).fileName());
        return names;
    }
    QList<Kind> kinds() const
    {
        QList<Kind> kinds;
        for (const auto& job : queue->jobs())
            kinds.append(job.state.kind);
        return kinds;
    }
    // Answers the oldest waiting preparation and lets the loop take the next job.
    void answer(bool success)
    {
        ASSERT_FALSE(pending.empty());
        // Taken out of the list before done is called, because done may lead the queue to ask for
        // the next preparation, which adds to the same list.
        Pending next = std::move(pending.front());
        pending.erase(pending.begin());
        if (success)
            next.done(VideoPreparer::Prepared{next.request.trackPath + QStringLiteral(".copy.mp4"), std::nullopt},
                      std::nullopt);
        else
            next.done(std::nullopt, VideoPreparer::PrepareError{VideoPreparer::PrepareError::Kind::failed,
                                                                QStringLiteral("Invalid data found")});
        // Runs work that was posted to this thread. The next request may still come later, so
        // callers wait for it with waitFor.
        QCoreApplication::processEvents();
    }
    bool waitIdle() { return test::waitFor([&] { return !queue->isRunning(); }, 10000); }
    // Waits until every enqueue has joined the queue (what they ask of the disks runs on a
    // worker thread).
    bool settled() { return test::waitFor([&] { return !queue->hasPendingListings(); }, 10000); }

    test::TempDir dir;
    QList<Track> library;
    QSet<QString> prepared;
    std::vector<Pending> pending;
    QStringList replaced, rekeys, confirmations;
    QString informative;
    bool failReplace = false;
    bool confirmAnswer = true;
    int rescans = 0;
    std::function<MediaWalk(const QStringList&)> listFolders;
    // Declared last, so it is destroyed first, while the members its callbacks use still exist.
    std::unique_ptr<PrepareQueue> queue;
};

TEST_F(PrepareQueueTest, QueuesPendingVideosInFilesOrderAndRunsThemOneAtATime)
{
    Track known;
    known.id = path("Shows/file 2.mkv");
    known.title = QStringLiteral("Episode Two");
    library = {known};
    // Five jobs come from three paths: four from the folder and Single.mkv. The .mp4 is left out
    // even when it is named directly.
    ASSERT_TRUE(enqueueAndWait({path("Shows"), path("Single.mkv"), path("Shows/clip.mp4")}, false, 5));

    // Hidden files, natively playable video and audio are left out; a folder's files go by
    // name (2 before 10, case ignored), then the next path given.
    EXPECT_EQ(names(), (QStringList{"Extra.webm", "file 2.mkv", "File 3.avi", "file 10.mkv", "Single.mkv"}));
    EXPECT_EQ(queue->jobs()[1].track, known); // from the library
    EXPECT_EQ(queue->jobs()[0].track.title, QStringLiteral("Extra")); // stand-alone
    EXPECT_EQ(queue->jobs()[0].track.artist, QStringLiteral("Unknown Artist"));

    EXPECT_TRUE(queue->isRunning());
    // Five jobs are queued, but just one has been handed to the preparer.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].request.trackPath, path("Shows/deeper/Extra.webm"));
    EXPECT_EQ(pending[0].request.forcedStage, std::nullopt);
    // A progress of -1 means that none is known yet, so the summary below has no percentage.
    EXPECT_EQ(queue->jobs()[0].state, State::running(-1));
    EXPECT_EQ(queue->summary(), QStringLiteral("Preparing 5 videos"));
    pending[0].request.progress(0.426);
    // The percentage is cut off, not rounded: 0.426 gives 42, where rounding would give 43.
    EXPECT_EQ(queue->summary(), QStringLiteral("Preparing 5 videos — 42%"));

    answer(true);
    ASSERT_TRUE(test::waitFor([&] { return pending.size() == 1; }));
    answer(false);
    ASSERT_TRUE(test::waitFor([&] { return pending.size() == 1; }));
    EXPECT_EQ(queue->jobs()[1].state, State::failed(QStringLiteral("Couldn't prepare this video: Invalid data found")));
    // A failed job counts as finished, so 5 less 2 leaves 3. The percentage is gone because the
    // next job hasn't reported any progress.
    EXPECT_EQ(queue->summary(), QStringLiteral("Preparing 3 videos"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(test::waitFor([&] { return !pending.empty(); }));
        answer(true);
    }
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(kinds(), (QList<Kind>{Kind::Done, Kind::Failed, Kind::Done, Kind::Done, Kind::Done}));
    EXPECT_EQ(queue->summary(), std::nullopt);
    EXPECT_EQ(rescans, 0); // nothing was replaced
}

TEST_F(PrepareQueueTest, AFileIsQueuedOnceWhateverPathNamesIt)
{
    // The link has another name and folder but leads to the same file as “file 2.mkv”.
    ASSERT_TRUE(QFile::link(path("Shows/file 2.mkv"), path("Link.mkv")));
    queue->enqueue({path("Shows"), path("Shows/file 2.mkv"), path("Shows")}, false);
    // Sent without waiting for the first call, so repeats have to be found across two listings
    // that may overlap. A path with “..”, a link and a trailing slash all name files of the first
    // call.
    queue->enqueue({path("Shows/deeper/../file 10.mkv"), path("Link.mkv"), path("Shows/")}, false);
    ASSERT_TRUE(test::waitFor([&] { return !queue->hasPendingListings(); }));
    EXPECT_EQ(names(), (QStringList{"Extra.webm", "file 2.mkv", "File 3.avi", "file 10.mkv"}));
}

TEST_F(PrepareQueueTest, AnEarlierJobBlocksARepeatUnlessItFailedOrTheModeMovesToReplace)
{
    struct Case {
        const char* name;
        State earlier; // how the first job of the file ended up (or stands)
        bool earlierReplaces;
        bool laterReplaces;
        bool queuedAgain;
    };
    // A job that still waits or runs blocks a repeat, even one in replace mode. A finished job
    // gives way if it failed, or if it was plain and the new one replaces; “done replaced”
    // therefore blocks.
    const Case cases[] = {
        {"running", State::running(-1), false, false, false},
        {"waiting", State::waiting(), false, false, false},
        {"waiting, then replace", State::waiting(), false, true, false},
        {"done", State::done(), false, false, false},
        {"done replaced", State::done(), true, true, false},
        {"skipped", State::skipped("Already prepared"), false, false, false},
        {"failed", State::failed("x"), false, false, true},
        {"failed replace", State::failed("x"), true, true, true},
        {"done, then replace", State::done(), false, true, true},
        {"skipped, then replace", State::skipped("Already prepared"), false, true, true},
    };
    const QString file = path("Single.mkv");
    for (const Case& c : cases) {
        // Each case gets its own queue, and the requests left over from the previous one are
        // dropped, so answer can't reach an old job.
        queue = makeQueue();
        pending.clear();
        prepared.clear();
        // Takes the one running place, so the file under test stays waiting behind it.
        if (c.earlier.kind == Kind::Waiting) // another file runs first
            queue->enqueue({path("Shows/file 2.mkv")}, false);
        if (c.earlier.kind == Kind::Skipped)
            prepared.insert(file);
        queue->enqueue({file}, c.earlierReplaces);
        ASSERT_TRUE(settled()) << c.name;
        if (c.earlier.kind == Kind::Done || c.earlier.kind == Kind::Failed) {
            // A failure here is one of the preparation, also in replace mode; the replacement
            // itself is never tried.
            answer(c.earlier.kind == Kind::Done);
            ASSERT_TRUE(waitIdle()) << c.name;
        }
        ASSERT_FALSE(queue->jobs().isEmpty()) << c.name;
        // The last job is the one under test, since in the waiting case another stands before it.
        const auto& first = queue->jobs().last();
        // Makes sure the setup reached the state the case names; otherwise the count below would
        // prove nothing.
        ASSERT_EQ(first.state.kind, c.earlier.kind) << c.name;
        const qsizetype before = queue->jobs().size();
        queue->enqueue({file}, c.laterReplaces);
        ASSERT_TRUE(settled()) << c.name;
        EXPECT_EQ(queue->jobs().size(), before + (c.queuedAgain ? 1 : 0)) << c.name;
    }
}

TEST_F(PrepareQueueTest, APreparedFileIsSkippedInPlainModeAndRedoneInReplaceMode)
{
    prepared.insert(path("Single.mkv"));
    queue->enqueue({path("Single.mkv")}, false);
    ASSERT_TRUE(settled());
    ASSERT_EQ(queue->jobs().size(), 1);
    EXPECT_EQ(queue->jobs()[0].state, State::skipped(QStringLiteral("Already prepared")));
    // A skipped job is settled as soon as it joins: it never runs, and the summary doesn't count
    // it.
    EXPECT_FALSE(queue->isRunning());
    EXPECT_EQ(queue->summary(), std::nullopt);

    queue->enqueue({path("Single.mkv")}, true);
    ASSERT_TRUE(settled());
    // The skipped job stays in the list, so the new one is second, yet the summary speaks of 1
    // video.
    ASSERT_EQ(queue->jobs().size(), 2);
    EXPECT_TRUE(queue->jobs()[1].replacesOriginal);
    EXPECT_EQ(queue->summary(), QStringLiteral("Preparing 1 video · replacing originals"));
}

TEST_F(PrepareQueueTest, ConfirmationNamesOneItemOrCountsThemAndCancelAddsNothing)
{
    confirmAnswer = false;
    queue->confirmReplace({path("Shows")});
    queue->confirmReplace({path("Single.mkv"), path("Shows/file 2.mkv"), path("Shows/File 3.avi")});
    // A single path is named by its last part, even a folder with several videos in it. With more,
    // the number is that of the paths given, not of the files found.
    EXPECT_EQ(confirmations, (QStringList{"Convert and replace “Shows”?", "Convert and replace 3 videos?"}));
    EXPECT_EQ(informative,
              QStringLiteral("Varnel converts each file to MP4 in place, so it plays instantly from now on — in the app, "
                             "on your phone, and in other players.\n\nThe original is NOT deleted: it moves to a hidden "
                             "“.Olvex Varnel Originals” folder on the same disk, so you can put it back by dragging it "
                             "out. Delete that folder yourself when you're satisfied."));
    // Gives anything that was posted by mistake a chance to run before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(queue->jobs().isEmpty());

    confirmAnswer = true;
    queue->confirmReplace({path("Single.mkv")});
    ASSERT_TRUE(settled());
    ASSERT_EQ(queue->jobs().size(), 1);
    EXPECT_TRUE(queue->jobs()[0].replacesOriginal);
}

TEST_F(PrepareQueueTest, ReplaceModeRekeysEachReplacedFileAndRescansOnce)
{
    Track known;
    known.id = path("Shows/file 2.mkv");
    library = {known};
    queue->enqueue({path("Shows/file 2.mkv"), path("Single.mkv"), path("Shows/File 3.avi")}, true);
    ASSERT_TRUE(settled());
    answer(true);
    ASSERT_TRUE(test::waitFor([&] { return pending.size() == 1; }));
    // Has to be set before the answer, because the replacement is made while answer runs; for the
    // same reason it can be reset right after.
    failReplace = true; // the second one's copy can't take the original's place
    answer(true);
    failReplace = false;
    ASSERT_TRUE(test::waitFor([&] { return pending.size() == 1; }));
    answer(true);
    ASSERT_TRUE(waitIdle());

    EXPECT_EQ(kinds(), (QList<Kind>{Kind::Done, Kind::Failed, Kind::Done}));
    EXPECT_EQ(queue->jobs()[1].state.text, QStringLiteral("The disk is full."));
    // The copy's path is the one answer made up by adding “.copy.mp4” to the original.
    EXPECT_EQ(replaced.first(), path("Shows/file 2.mkv") + " <- " + path("Shows/file 2.mkv") + ".copy.mp4");
    // The failed file is missing. “File 3.avi” is rekeyed although it isn't in the library, so
    // rekeying doesn't depend on a known track.
    EXPECT_EQ(rekeys, (QStringList{path("Shows/file 2.mkv") + " -> " + path("Shows/file 2.mp4"),
                                   path("Shows/File 3.avi") + " -> " + path("Shows/File 3.mp4")}));
    // One rescan for the whole run, although two files were replaced.
    EXPECT_EQ(rescans, 1);
}

TEST(PrepareJobStates, DescribeThemselvesForTheLaunchReport)
{
    const std::pair<State, const char*> cases[] = {
        {State::waiting(), "waiting"},
        {State::running(-1), "running(-1)"},
        {State::running(0.25), "running(0.25)"},
        {State::done(), "done"},
        {State::skipped(QStringLiteral("Already prepared")), "skipped(\"Already prepared\")"},
        {State::failed(QStringLiteral("say \"no\"\\ then\n\r\tend\x01")), "failed(\"say \\\"no\\\"\\\\ then\\n\\r\\tend\\u{1}\")"},
    };
    for (const auto& [state, text] : cases)
        EXPECT_EQ(PrepareQueue::describe(state), QString::fromUtf8(text));
}

// The launch report's lines, written into a temporary file.
class PrepareLaunchReportTest : public PrepareQueueTest {
protected:
    QString printed()
    {
        // Reads from the start, so each call returns all that was printed so far. The loop goes on
        // to the end of the file, which is also what lets the report write to the same stream
        // again afterwards.
        std::fflush(out);
        std::rewind(out);
        QByteArray bytes;
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, out))
            bytes.append(buffer, qsizetype(n));
        return QString::fromUtf8(bytes);
    }
    ~PrepareLaunchReportTest() override { std::fclose(out); }
    // A temporary file without a name, removed by the system once it is closed.
    FILE* out = std::tmpfile();
};

TEST_F(PrepareLaunchReportTest, ReportsProgressThenEachJobAndFinishes)
{
    // Makes one of the folder's four videos a skipped job, so the progress line speaks of 3.
    prepared.insert(path("Shows/file 10.mkv"));
    PrepareLaunchReport report(*queue, out);
    const QString workingDirectory = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    report.start(QStringLiteral("Shows")); // relative to the working directory
    // The path is queued only after a delay, so start must have made it absolute before returning.
    // The working directory belongs to the whole process and is put back at once.
    QDir::setCurrent(workingDirectory);
    ASSERT_TRUE(test::waitFor([&] { return queue->jobs().size() == 4; }));
    EXPECT_TRUE(report.isReporting());
    pending[0].request.progress(0.4);
    report.report();
    answer(true);
    ASSERT_TRUE(test::waitFor([&] { return pending.size() == 1; }));
    answer(false);
    ASSERT_TRUE(test::waitFor([&] { return pending.size() == 1; }));
    answer(true);
    ASSERT_TRUE(waitIdle());
    report.report();
    EXPECT_FALSE(report.isReporting());
    // The jobs are listed in queue order, not in the order they settled: the skipped one was
    // settled first but comes last.
    EXPECT_EQ(printed(), QStringLiteral("VARNEL-PREPARE Preparing 3 videos — 40%\n"
                                        "VARNEL-PREPARE done Extra.webm: done\n"
                                        "VARNEL-PREPARE done file 2.mkv: failed(\"Couldn't prepare this video: "
                                        "Invalid data found\")\n"
                                        "VARNEL-PREPARE done File 3.avi: done\n"
                                        "VARNEL-PREPARE done file 10.mkv: skipped(\"Already prepared\")\n"
                                        "VARNEL-PREPARE finished\n"));
}

// The first tick may come while the folder is still being listed: nothing is queued yet, and
// that is no reason to finish. The path is queued only after the start delay.
TEST_F(PrepareLaunchReportTest, WaitsForTheFolderListingBeforeItFinishes)
{
    // Holds the worker thread inside the listing until the test lets it go, so the report can be
    // looked at in between.
    QSemaphore release;
    listFolders = [&release](const QStringList& folders) {
        release.acquire();
        MediaWalk walk;
        for (const QString& folder : folders)
            walk.files.append(folder + QStringLiteral("/file 2.mkv"));
        return walk;
    };
    // The fixture's queue was made without this listing, so it needs a new one, and the report
    // must be made after that because it refers to the queue.
    queue = makeQueue();
    PrepareLaunchReport report(*queue, out);
    QSignalSpy queued(&report, &PrepareLaunchReport::queued);
    report.start(path("Shows"));
    EXPECT_FALSE(queue->hasPendingListings()) << "queued before the start delay";
    ASSERT_TRUE(queued.wait(10000));
    ASSERT_TRUE(queue->hasPendingListings());
    report.report();
    EXPECT_TRUE(report.isReporting());
    // Neither a job line nor the finished line may appear while the listing is open.
    EXPECT_EQ(printed(), QString());

    // One permit is enough, since the single path leads to one listing.
    release.release();
    ASSERT_TRUE(test::waitFor([&] { return pending.size() == 1; }));
    answer(true);
    ASSERT_TRUE(waitIdle());
    report.report();
    EXPECT_EQ(printed(), QStringLiteral("VARNEL-PREPARE done file 2.mkv: done\n"
                                        "VARNEL-PREPARE finished\n"));
}

// What couldn't be looked at is said before the finished line; a folder without such videos
// only finishes.
struct ListingProblemCase {
    // Becomes part of the test's name, where GoogleTest allows only letters, digits and
    // underscores.
    const char* name;
    const char* path;
    std::optional<MediaWalk> listed; // none: the real folder walk
    const char* expected;            // %1 stands for the path, absolute
};

class PrepareLaunchReportProblems : public PrepareLaunchReportTest,
                                    public testing::WithParamInterface<ListingProblemCase> {};

TEST_P(PrepareLaunchReportProblems, AreReportedBeforeTheJobs)
{
    const ListingProblemCase& c = GetParam();
    // Gives the “NoSuchVideos” case a folder that exists but holds no video.
    dir.write(QStringLiteral("Notes/readme.txt"), "");
    const QString given = path(c.path);
    if (c.listed) {
        listFolders = [this, &c](const QStringList&) {
            // The case is constant and its paths are relative, so a copy is filled with paths in
            // this test's own folder.
            MediaWalk walk = *c.listed;
            for (QString& folder : walk.unreadableFolders)
                folder = path(qPrintable(folder));
            for (QString& file : walk.files)
                file = path(qPrintable(file));
            return walk;
        };
        queue = makeQueue();
    }
    PrepareLaunchReport report(*queue, out);
    QSignalSpy queued(&report, &PrepareLaunchReport::queued);
    report.start(given);
    // Comes before the wait for the listings: until the path is queued there are none pending, and
    // the next wait would end too early.
    ASSERT_TRUE(queued.wait(10000));
    ASSERT_TRUE(test::waitFor([&] { return !queue->hasPendingListings(); }));
    // Cases without a video have nothing to answer and pass straight through.
    while (!pending.empty())
        answer(true);
    ASSERT_TRUE(waitIdle());
    report.report();
    EXPECT_EQ(printed(), QString::fromUtf8(c.expected).replace(QStringLiteral("%1"), given));
}

// An unreadable folder that was itself given is an error with its path. Unreadable places below it
// are only counted: one folder and 2 other entries make the 3 in “SkippedEntries”.
const ListingProblemCase kListingProblemCases[] = {
    {"NoSuchVideos", "Notes", std::nullopt, "VARNEL-PREPARE finished\n"},
    {"Missing", "Shows/nothing-here", std::nullopt,
     "VARNEL-PREPARE error: %1 doesn't exist\nVARNEL-PREPARE finished\n"},
    {"Unreadable", "Shows", MediaWalk{{}, {"Shows"}, 0, false},
     "VARNEL-PREPARE error: %1 can't be read\nVARNEL-PREPARE finished\n"},
    {"SkippedEntries", "Shows", MediaWalk{{"Shows/file 2.mkv"}, {"Shows/deeper"}, 2, false},
     "VARNEL-PREPARE skipped 3 unreadable entries\nVARNEL-PREPARE done file 2.mkv: done\nVARNEL-PREPARE finished\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrepareLaunchReportProblems, testing::ValuesIn(kListingProblemCases),
                         [](const testing::TestParamInfo<ListingProblemCase>& info) { return info.param.name; });

// The real preparer over two generated MKV files, one of them then put in its original's place.
TEST(PrepareQueueWithFFmpeg, PreparesTwoFilesAndReplacesOne)
{
    test::TempDir dir;
    test::ScopedEnv data{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    // The volume of the videos is the temporary folder: copies and originals stay inside it.
    ConvertedCopyStore::setVolumeRootLookupForTesting([&](const QString&) { return std::optional(dir.path()); });
    // Creates the folder, which FFmpeg wouldn't do for its output files.
    dir.write(QStringLiteral("films/.keep"), "");
    const QString one = dir.file(QStringLiteral("films/One.mkv"));
    const QString two = dir.file(QStringLiteral("films/Two.mkv"));
    for (const QString& file : {one, two})
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=1", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", file}));

    QObject answers; // the preparer answers while it exists
    QStringList rekeys;
    int rescans = 0;
    // libraryTrack, listFolders and confirm stay empty: the queue then works without a library,
    // walks real folders, and enqueue doesn't ask.
    PrepareQueue::Services services;
    services.existingCopy = [](const QString& path) { return ConvertedCopyStore::existingCopy(path, QStringLiteral("mp4")); };
    services.prepare = [&](const VideoPreparer::Request& request, VideoPreparer::Completion done) {
        VideoPreparer::prepare(request, std::move(done), &answers);
    };
    services.replaceOriginal = [](const QString& original, const QString& copy) {
        return ConvertedCopyStore::replaceOriginal(original, copy);
    };
    services.rekey = [&](const QString& from, const QString& to) { rekeys.append(from + " -> " + to); };
    services.rescanLibrary = [&] { ++rescans; };
    PrepareQueue queue(std::move(services));

    queue.enqueue({one, two}, false);
    // Both conditions are needed, because before the files have joined the queue there are no
    // active jobs either.
    ASSERT_TRUE(test::waitFor([&] { return !queue.hasPendingListings() && queue.activeCount() == 0; }, 120000));
    ASSERT_EQ(queue.jobs().size(), 2);
    for (const auto& job : queue.jobs())
        EXPECT_EQ(job.state, State::done()) << PrepareQueue::describe(job.state).toStdString();
    EXPECT_TRUE(ConvertedCopyStore::existingCopy(one, QStringLiteral("mp4")).has_value());

    queue.enqueue({one}, false); // prepared already, in the same mode
    ASSERT_TRUE(test::waitFor([&] { return !queue.hasPendingListings(); }));
    EXPECT_EQ(queue.jobs().size(), 2);
    // The plain job for this file is done, so replace mode queues it a second time.
    queue.enqueue({two}, true);
    // Waits for the rescan, the last step of a replacement. A count of zero active jobs alone
    // would also be true before the job has joined.
    ASSERT_TRUE(test::waitFor([&] { return queue.activeCount() == 0 && rescans == 1; }, 120000));
    EXPECT_EQ(queue.jobs().last().state, State::done()) << PrepareQueue::describe(queue.jobs().last().state).toStdString();
    const QString replacement = dir.file(QStringLiteral("films/Two.mp4"));
    EXPECT_TRUE(QFileInfo::exists(replacement));
    EXPECT_FALSE(QFileInfo::exists(two));
    EXPECT_EQ(rekeys, QStringList{two + " -> " + replacement});
    EXPECT_TRUE(QDir(dir.path()).exists(QString::fromLatin1(ConvertedCopyStore::kOriginalsFolderName)))
        << "the original moved into the volume's originals folder";
    // The lookup is shared by the whole process and refers to this test's folder, so it is removed
    // before that folder goes.
    ConvertedCopyStore::setVolumeRootLookupForTesting({});
}

} // namespace
} // namespace varnel
