/*
 * Drives VideoPreparer::prepare end to end on small generated videos, with a shell script in
 * ffmpeg's place that logs its runs and can spoil or stall a conversion. The fixture writes that
 * script, points the preparer at its folder and collects the answer, stages and progress through
 * callbacks; the tests then compare these with the script's logs and the files on disk. The tool's
 * behaviour has to be chosen before a preparation starts, because choosing it also resets the run
 * log. The volume lookup, the probe cache and Secure Mode are shared by the whole process, so the
 * fixture puts them back after each test.
 */
#include "mediatools/VideoPreparer.h"

#include "MediaFixtures.h"
#include "ToolServerFixture.h"
#include "library/SecureModeState.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/ToolSetupModel.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/media/MovieReferences.h"
#include "support/MovieFixtures.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>


using namespace varnel;
using PrepareError = VideoPreparer::PrepareError;

namespace {

// How the ffmpeg that the preparer finds behaves.
enum class Tool {
    Real,           // the system's ffmpeg, counting its runs
    BrokenRemux,    // planned stream copies write a file with no picture; the rest is real
    BrokenPicture,  // every conversion writes a file with no picture
    Hangs,          // conversions write a little and wait to be stopped
};

// Builds the script's text: a shared prologue that logs the call, then the behaviour asked for.
// The folder is pasted between single quotes in the shell text, so its path must not contain a
// single quote.
QString scriptFor(Tool tool, const QString& folder)
{
    // The version probe leaves on the first line, so it is not counted as a run. The loop leaves
    // the last argument in out, which is where ffmpeg takes its output path. stat runs before
    // anything is written, so a line in outs proves the file already existed, with that mode, when
    // the run began. A conversion is told from other runs by +faststart. QString::arg replaces
    // only a % followed by digits, so stat's own %a and %n survive.
    const QString prologue = QStringLiteral(
        "[ \"$1\" = -version ] && exec /usr/bin/ffmpeg -version\n"
        "echo \"$*\" >> '%1/runs'\n"
        "for a in \"$@\"; do out=\"$a\"; done\n"
        "[ -e \"$out\" ] && stat -c '%a %n' \"$out\" >> '%1/outs'\n"
        "case \" $* \" in *\" +faststart \"*) conversion=1;; *) conversion=0;; esac\n")
                                 .arg(folder);
    switch (tool) {
    case Tool::Real:
        return prologue + QStringLiteral("exec /usr/bin/ffmpeg \"$@\"\n");
    // The spoiled run exits with 0, so the exit status gives nothing away and the preparer has to
    // look at the picture itself. A full conversion has no "-c:v copy" among its arguments and
    // reaches the real ffmpeg.
    case Tool::BrokenRemux:
        return prologue
            + QStringLiteral("case \" $* \" in *\" -c:v copy \"*) printf junk > \"$out\"; exit 0;; esac\n"
                             "exec /usr/bin/ffmpeg \"$@\"\n");
    // Runs without +faststart, such as the subtitle extraction, still go to the real ffmpeg.
    case Tool::BrokenPicture:
        return prologue + QStringLiteral("[ $conversion = 1 ] && { printf junk > \"$out\"; exit 0; }\n"
                                         "exec /usr/bin/ffmpeg \"$@\"\n");
    case Tool::Hangs:
        // The trap is set and the partial output written before "started" appears, so a test that
        // has seen the marker can stop the run and count on both. A shell runs a trap only after
        // its current command ends; the short sleep keeps that delay near 0.05 s.
        return prologue
            + QStringLiteral("[ $conversion = 1 ] || exec /usr/bin/ffmpeg \"$@\"\n"
                             "trap 'touch \"%1/terminated\"; exit 0' TERM\n"
                             "printf partial > \"$out\"; touch \"%1/started\"\n"
                             "while :; do sleep 0.05; done\n")
                  .arg(folder);
    }
    return {};
}

// Gives each test its own data folder, tool folder and tool server. All paths lie under one
// temporary directory, apart from the process's private work folder, which TearDown empties.
class VideoPreparerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every source's volume is "unknown": copies go to the data folder of this test.
        ConvertedCopyStore::setVolumeRootLookupForTesting([](const QString&) { return std::nullopt; });
        QDir().mkpath(toolFolder());
        useTool(Tool::Real);
    }
    void TearDown() override
    {
        // An empty function takes the lookup set by SetUp or by a test out again. Without it a
        // later test in the same process would still be sent to this one's volume.
        ConvertedCopyStore::setVolumeRootLookupForTesting({});
        ToolProvisioning::clearProbeCache();
        SecureModeState::shared().setActive(false);
        SecureModeState::shared().takeSessionArtifacts();
        // What Secure Mode's preparations left in this process's work folder.
        QDir(PrivateWorkFolder::path()).removeRecursively();
    }

    // Swaps the ffmpeg script and starts the run count again from zero. Only "runs" is removed:
    // "outs", "started" and "terminated" stay, so a test that needs a fresh one of these must
    // delete it itself.
    void useTool(Tool tool)
    {
        // A new file, not a rewrite: a run of the old script may still be reading it.
        QFile::remove(toolFolder() + QStringLiteral("/ffmpeg"));
        test::writeScript(toolFolder(), QStringLiteral("ffmpeg"), scriptFor(tool, toolFolder()));
        QFile::remove(toolFolder() + QStringLiteral("/runs"));
        // The path is the same as before, so an answer remembered for the old script must not be
        // used for the new one.
        ToolProvisioning::clearProbeCache();
    }
    QString toolFolder() const { return dir.file(QStringLiteral("tools")); }
    // One entry per logged call, holding its arguments joined by spaces. No log file means that
    // the script was not run, apart from version probes, and gives an empty list.
    QStringList runs() const
    {
        QFile file(toolFolder() + QStringLiteral("/runs"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // Follows from XDG_DATA_HOME, which the env member sets to "data" in the temporary directory.
    // Copies land here as long as the volume lookup answers "unknown".
    QString convertedFolder() const { return dir.file(QStringLiteral("data/Olvex Varnel/Converted")); }
    // "<mode> <path>" of each file a run was given to write, as the run found it.
    QStringList outputs() const
    {
        return QString::fromUtf8(test::readFile(toolFolder() + QStringLiteral("/outs"))).split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList partFiles() const
    {
        // The pattern fits both names in use, "<key>.mp4.part.mp4" and "<key>.part.srt". A folder
        // that does not exist gives an empty list, so the check also holds when nothing was ever
        // stored.
        return QDir(convertedFolder()).entryList({QStringLiteral("*.part.*")}, QDir::Files | QDir::Hidden);
    }

    // What one preparation told its caller. The stages and progress values are kept in the order
    // they were heard, so a test can see a fallback as a second stage.
    struct Result {
        std::optional<VideoPreparer::Prepared> prepared;
        std::optional<PrepareError> error;
        std::vector<VideoPrepareStage> stages;
        std::vector<double> progress;
    };

    // Runs one preparation and returns once its answer has come, or after 120 s with a failed
    // check. whileRunning is called after the request is made and before the wait, which is where
    // tests cancel or quit. An assertion that fails inside it leaves only that lambda, and the
    // wait still follows.
    Result prepare(const QString& path, double duration, std::optional<VideoPrepareStage> forced = std::nullopt,
                   const CancellationPtr& cancellation = {}, const std::function<void()>& whileRunning = {})
    {
        Result result;
        bool finished = false;
        VideoPreparer::Request request;
        request.trackPath = path;
        request.durationSeconds = duration;
        request.forcedStage = forced;
        request.progress = [&](double f) { result.progress.push_back(f); };
        request.onStage = [&](VideoPrepareStage s) { result.stages.push_back(s); };
        request.cancellation = cancellation;
        // The tool folder is handed over as a place to look for ffmpeg, which is how the script is
        // found instead of the system's program.
        ToolProvisioning::Environment environment{fixture.context({toolFolder()}), [] { return false; }, &model};
        VideoPreparer::prepare(request, environment, [&](const auto& p, const auto& e) {
            result.prepared = p;
            result.error = e;
            finished = true;
        });
        if (whileRunning)
            whileRunning();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning Result can't do.
        EXPECT_TRUE(test::waitFor([&] { return finished; }, 120000));
        return result;
    }

    // The order of these members matters: env needs dir's path, and XDG_DATA_HOME has to be set
    // before the fixture and the model are built. They are destroyed in reverse, so the variable
    // is restored before the directory goes.
    test::TempDir dir;
    test::ScopedEnv env{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    test::ToolServerFixture fixture;
    ToolSetupModel model{fixture.context()};
};

} // namespace

// The whole path for an mkv that needs only a new container: the streams are copied, the subtitles
// extracted, and a second request is answered from the store.
TEST_F(VideoPreparerTest, RemuxesAnMkvWithItsSubtitlesThenServesTheCopy)
{
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    ASSERT_FALSE(mkv.isEmpty());
    const Result first = prepare(mkv, 2.0);
    // The text after << is evaluated only when the assertion fails, so error is read only when
    // there is no prepared copy. The same pattern is used throughout.
    ASSERT_TRUE(first.prepared) << first.error->description().toStdString();
    EXPECT_EQ(first.stages, std::vector<VideoPrepareStage>{VideoPrepareStage::Remux});
    // The name comes from the store's key for the source and not from the source's file name, so
    // the path can be worked out without asking the preparer.
    EXPECT_EQ(first.prepared->media, convertedFolder() + QLatin1Char('/') + ConvertedCopyStore::key(mkv) + QStringLiteral(".mp4"));
    ASSERT_TRUE(first.prepared->extractedSubtitles);
    EXPECT_TRUE(varnel::test::readFile(*first.prepared->extractedSubtitles).contains("Hello there"));
    EXPECT_TRUE(partFiles().isEmpty());
    ASSERT_EQ(runs().size(), 2); // the remux and the subtitles
    EXPECT_TRUE(runs()[0].contains(QStringLiteral("-c:v copy -c:a copy")));
    for (double value : first.progress)
        EXPECT_TRUE(value >= 0.0 && value <= 1.0);

    // Asked again: the stored copy at once, nothing run, no stage.
    const Result second = prepare(mkv, 2.0);
    // Prepared compares by value, so the subtitles' path must match as well as the copy's. The run
    // count staying at 2 shows that the subtitles were not extracted again either.
    EXPECT_EQ(second.prepared, first.prepared);
    EXPECT_TRUE(second.stages.empty());
    EXPECT_EQ(runs().size(), 2);
    EXPECT_EQ(VideoPreparer::cachedPrepared(mkv), first.prepared);
}

TEST_F(VideoPreparerTest, AnMkvWhoseLastSubtitleOutlastsItsPictureIsPrepared)
{
    // The library's length is the container's, which counts the last cue: 30 s of a 2 s clip.
    const QString mkv = test::makeMkvWithSubtitles(
        dir.path(), QStringLiteral("late cue.mkv"),
        "1\n00:00:00,500 --> 00:00:01,500\nEarly\n\n2\n00:00:25,000 --> 00:00:30,000\nLate\n");
    ASSERT_FALSE(mkv.isEmpty());
    // The request says 30 s while the picture lasts 2 s. A copy judged by that length would look
    // cut short by 28 s and be converted in full; Remux as the only stage shows that this does not
    // happen.
    const Result result = prepare(mkv, 30.0);
    ASSERT_TRUE(result.prepared) << result.error->description().toStdString();
    EXPECT_EQ(result.stages, std::vector<VideoPrepareStage>{VideoPrepareStage::Remux});
    EXPECT_TRUE(QFileInfo::exists(result.prepared->media));
}

// An AVI goes straight to the full conversion, with no stream copy tried first. Asking for a stage
// by name then converts again although a finished copy is in the store.
TEST_F(VideoPreparerTest, AnAviIsConvertedInOneRunAndAForcedStageConvertsAgain)
{
    const QString avi = test::makeMpeg4Avi(dir.path());
    ASSERT_FALSE(avi.isEmpty());
    // A duration of 0 stands for an unknown length, and each progress value is then -1 instead of
    // a fraction between 0 and 1.
    const Result first = prepare(avi, 0);
    ASSERT_TRUE(first.prepared) << first.error->description().toStdString();
    EXPECT_EQ(first.stages, std::vector<VideoPrepareStage>{VideoPrepareStage::FullTranscode});
    EXPECT_FALSE(first.prepared->extractedSubtitles);
    // The scale filter rounds both sides down to even numbers, which yuv420p needs because its
    // colour planes have half the width and height. The sound is copied as it is.
    EXPECT_TRUE(runs()[0].contains(
        QStringLiteral("-c:v libx264 -b:v 6000k -pix_fmt yuv420p -vf scale=trunc(iw/2)*2:trunc(ih/2)*2 -c:a copy")));
    // No duration: no fraction can be given.
    ASSERT_FALSE(first.progress.empty());
    for (double value : first.progress)
        EXPECT_EQ(value, -1.0);

    const QFileInfo before(first.prepared->media);
    const Result forced = prepare(avi, 2.0, VideoPrepareStage::FullTranscode);
    ASSERT_TRUE(forced.prepared);
    EXPECT_EQ(forced.stages, std::vector<VideoPrepareStage>{VideoPrepareStage::FullTranscode});
    EXPECT_EQ(forced.prepared->media, first.prepared->media);
    // Each of the two preparations makes two runs, so the forced conversion is the third entry,
    // index 2. The "?" in its audio map lets ffmpeg go on when the source has no sound.
    EXPECT_EQ(runs().size(), 4);
    EXPECT_TRUE(runs()[2].contains(QStringLiteral("-map 0:v:0 -map 0:a? -c:v libx264")));
}

// ffmpeg reports success for the spoiled stream copy, so only the check of the picture can start
// the full conversion.
TEST_F(VideoPreparerTest, AStreamCopyWhosePictureDoesNotDecodeIsConvertedFully)
{
    useTool(Tool::BrokenRemux);
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    const Result result = prepare(mkv, 2.0);
    ASSERT_TRUE(result.prepared) << result.error->description().toStdString();
    EXPECT_EQ(result.stages, (std::vector<VideoPrepareStage>{VideoPrepareStage::Remux, VideoPrepareStage::FullTranscode}));
    // The script's spoiled file holds the 4 bytes "junk"; anything above 1000 bytes must come from
    // the real conversion.
    EXPECT_GT(varnel::test::readFile(result.prepared->media).size(), 1000);
    EXPECT_TRUE(partFiles().isEmpty());
}

// A new conversion replaces the stored copy only after its picture has been checked. Old and new
// share one path, so the bytes are compared and not merely the file's presence.
TEST_F(VideoPreparerTest, AConversionWithoutAPictureFailsAndKeepsTheOlderCopy)
{
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    const Result good = prepare(mkv, 2.0);
    ASSERT_TRUE(good.prepared);
    const QByteArray olderCopy = varnel::test::readFile(good.prepared->media);

    useTool(Tool::BrokenPicture);
    // The stage has to be forced: a plain request would be answered with the good copy, and the
    // broken tool would never run.
    const Result result = prepare(mkv, 2.0, VideoPrepareStage::FullTranscode);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->description(),
              QStringLiteral("Couldn't prepare this video: the picture didn't decode after converting video"));
    EXPECT_TRUE(partFiles().isEmpty());
    EXPECT_EQ(varnel::test::readFile(good.prepared->media), olderCopy);
}

TEST_F(VideoPreparerTest, AVideoFFmpegCantOpenFailsWithFFmpegsOwnError)
{
    // Running as root reads any file: a folder is the video ffmpeg can't open.
    const QString locked = dir.file(QStringLiteral("Locked.mkv"));
    ASSERT_TRUE(QDir().mkdir(locked));
    const Result result = prepare(locked, 2.0);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, PrepareError::Kind::failed);
    const QString text = result.error->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Couldn't prepare this video: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Is a directory"))) << text.toStdString();
    // ffmpeg prints its version and build details before the error. The user should see the reason
    // and none of these lines.
    for (const char* banner : {"ffmpeg version", "built with", "configuration:", "libavformat", "libpostproc"})
        EXPECT_FALSE(text.contains(QLatin1String(banner))) << banner << " in: " << text.toStdString();
    EXPECT_TRUE(partFiles().isEmpty());
}

// A reference movie under a phone video's name gets the plain refusal every reader of movies
// gives, not ffmpeg's log, and ffmpeg never runs on it; a self-contained movie whose header is
// compressed is prepared.
TEST_F(VideoPreparerTest, AReferenceMovieIsRefusedInPlainWordsACompressedOneIsPrepared)
{
    const QString source = dir.file(QStringLiteral("source.3gp"));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=128x96:rate=10:duration=2", "-f", "lavfi", "-i",
                                 "sine=duration=2", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", source}));
    // The reference movie holds the path of source.3gp in place of its own media, so its data
    // would be read from another file.
    const QString reference = dir.write(QStringLiteral("Trailer.3gp"),
                                        test::movies::referenceMovie(QFile::encodeName(source), "3gp4"));
    const Result refused = prepare(reference, 2.0);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->kind, PrepareError::Kind::failed);
    EXPECT_EQ(refused.error->description(), QStringLiteral("Couldn't prepare this video: ")
                                                + QString::fromUtf8(media::movie_references::kReferenceRefused));
    // The empty log also serves the second half: a run found there later can only come from the
    // compressed movie.
    EXPECT_TRUE(runs().isEmpty()) << runs().join(u'\n').toStdString();
    EXPECT_TRUE(partFiles().isEmpty());

    const QString compressed = dir.write(QStringLiteral("Compressed.3gp"), test::movies::compressedMovie(test::readFile(source)));
    const Result prepared = prepare(compressed, 2.0);
    ASSERT_TRUE(prepared.prepared) << prepared.error->description().toStdString();
    EXPECT_FALSE(runs().isEmpty());
}

// A cancel ends the run and is answered as a failure, with no second attempt and nothing stored.
TEST_F(VideoPreparerTest, CancellingStopsFFmpegAndFailsWithoutAPartFile)
{
    useTool(Tool::Hangs);
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    auto cancellation = Cancellation::make();
    const Result result = prepare(mkv, 2.0, std::nullopt, cancellation, [&] {
        // Cancelling sooner could come before ffmpeg was started, and then neither the stopped
        // process nor the deleted part file would be tested.
        ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(toolFolder() + QStringLiteral("/started")); }));
        cancellation->cancel();
    });
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, PrepareError::Kind::failed);
    EXPECT_EQ(result.error->detail, FFmpegRunner::cancelledText());
    EXPECT_TRUE(test::waitFor([&] { return QFileInfo::exists(toolFolder() + QStringLiteral("/terminated")); }));
    // No fallback run follows the cancel.
    EXPECT_EQ(runs().size(), 1);
    // The cancel answers at once; the part file is deleted off the main thread just after.
    EXPECT_TRUE(test::waitFor([&] { return partFiles().isEmpty(); }));
    EXPECT_FALSE(VideoPreparer::cachedPrepared(mkv));
}

TEST_F(VideoPreparerTest, AnOddSizedPictureGetsEvenSides)
{
    // 321x241 is odd on both sides: trunc(321/2)*2 is 320 and trunc(241/2)*2 is 240, the size
    // ffprobe must report.
    const QString avi = test::makeMpeg4Avi(dir.path(), QStringLiteral("odd.avi"), QStringLiteral("321x241"));
    ASSERT_FALSE(avi.isEmpty());
    const Result result = prepare(avi, 2.0);
    ASSERT_TRUE(result.prepared) << result.error->description().toStdString();
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/ffprobe"),
                {"-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", result.prepared->media});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray("320,240"));
}

// The script logs each output's mode before ffmpeg opens it. Mode 600 therefore shows that the
// preparer made the file itself, readable and writable by its owner only, instead of leaving that
// to ffmpeg and the umask.
TEST_F(VideoPreparerTest, PartFilesAreTheUsersAloneAndPrivateOnesStayOutOfTheStore)
{
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    const Result shared = prepare(mkv, 2.0);
    ASSERT_TRUE(shared.prepared);
    // The two names are built differently: the video's part file adds to the finished name, giving
    // "<key>.mp4.part.mp4", while the subtitles' goes straight from the key to "<key>.part.srt".
    EXPECT_EQ(outputs(), (QStringList{QStringLiteral("600 ") + shared.prepared->media + QStringLiteral(".part.mp4"),
                                      QStringLiteral("600 ") + convertedFolder() + QLatin1Char('/')
                                          + ConvertedCopyStore::key(mkv) + QStringLiteral(".part.srt")}));

    // Videos prepared in Secure Mode: their part files are listed with the session's files and
    // the copies never go into the store. A private folder's video is written in the private
    // work folder; a video of the mounted vault (here a plain folder stands for it) never
    // leaves the vault.
    const QString privateFolder = dir.file(QStringLiteral("private"));
    const QString vault = dir.file(QStringLiteral("Secure Vault"));
    QDir().mkpath(privateFolder);
    QDir().mkpath(vault);
    struct Case {
        QString source;
        std::optional<QString> vault;
        QString workFolder; // where the part files and "Converted" lie
    };
    const Case cases[] = {
        {test::makeMkvWithSubtitles(privateFolder, QStringLiteral("secret.mkv")), std::nullopt, PrivateWorkFolder::path()},
        {test::makeMkvWithSubtitles(vault, QStringLiteral("secret.mkv")), vault, vault + QStringLiteral("/.Olvex Varnel Session Copies")},
    };
    SecureModeState::shared().setActive(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        // useTool is not called between the cases, so the log is deleted here; otherwise the list
        // would also hold the outputs of the preparation before.
        QFile::remove(toolFolder() + QStringLiteral("/outs"));
        SecureModeState::shared().setPlaces({privateFolder}, c.vault);
        const Result secure = prepare(c.source, 2.0);
        // Cleared before the first assertion that can leave the test, because TearDown switches
        // the mode off but does not reset the places.
        SecureModeState::shared().setPlaces({}, std::nullopt);
        ASSERT_TRUE(secure.prepared) << secure.error->description().toStdString();
        const QString key = ConvertedCopyStore::key(c.source);
        const QString mediaPart = c.workFolder + QLatin1Char('/') + key + QStringLiteral(".mp4.part.mp4");
        const QString subtitlesPart = c.workFolder + QLatin1Char('/') + key + QStringLiteral(".part.srt");
        EXPECT_EQ(outputs(), (QStringList{QStringLiteral("600 ") + mediaPart, QStringLiteral("600 ") + subtitlesPart}));
        EXPECT_FALSE(QFile::exists(mediaPart));
        EXPECT_FALSE(QFile::exists(subtitlesPart));
        EXPECT_EQ(secure.prepared->media, c.workFolder + QStringLiteral("/Converted/") + key + QStringLiteral(".mp4"));
        ASSERT_TRUE(secure.prepared->extractedSubtitles);
        EXPECT_EQ(*secure.prepared->extractedSubtitles, c.workFolder + QStringLiteral("/Converted/") + key + QStringLiteral(".srt"));
        EXPECT_FALSE(ConvertedCopyStore::existingCopy(c.source, QStringLiteral("mp4")));
        // Taken once per case, so the list is read after both files are finished. The part files
        // must be in it although they no longer exist under those names.
        const QSet<QString> artifacts = SecureModeState::shared().takeSessionArtifacts();
        for (const QString& file : {mediaPart, subtitlesPart, secure.prepared->media, *secure.prepared->extractedSubtitles})
            EXPECT_TRUE(artifacts.contains(file)) << file.toStdString();
    }
    // One video and one subtitle file. If the vault's copies had come here too there would be 4,
    // and the vault's contents would have left it.
    EXPECT_EQ(QDir(PrivateWorkFolder::path() + QStringLiteral("/Converted")).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "the private folder's copy and subtitles only";
    EXPECT_TRUE(partFiles().isEmpty());
}

// Leaving the event loop must remove the part file by itself, without the cancel that the other
// tests use.
TEST_F(VideoPreparerTest, QuittingWhileFFmpegWritesLeavesNoPartFile)
{
    useTool(Tool::Hangs);
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    auto cancellation = Cancellation::make();
    const Result result = prepare(mkv, 2.0, std::nullopt, cancellation, [&] {
        ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(toolFolder() + QStringLiteral("/started")); }));
        ASSERT_EQ(partFiles().size(), 1);
        // A quit asked for before exec has no effect in Qt. The zero timer fires once the loop is
        // running, so exec starts and then returns.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec(); // quits at once, as the application does: ffmpeg is killed
        // Checked without waiting: once exec has returned, an application is about to end and no
        // later event could still delete the file.
        EXPECT_TRUE(partFiles().isEmpty());
        // The killed run falls back to a full conversion, which this test has no use for.
        cancellation->cancel();
    });
    EXPECT_TRUE(result.error);
    EXPECT_TRUE(partFiles().isEmpty());
}

// Two requests for one source share a single preparation. Two runs in the log are the conversion
// and its subtitles; separate preparations would have made four.
TEST_F(VideoPreparerTest, ARequestWhileOneRunsWaitsForIt)
{
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    int answers = 0;
    std::optional<VideoPreparer::Prepared> a, b;
    ToolProvisioning::Environment environment{fixture.context({toolFolder()}), [] { return false; }, &model};
    VideoPreparer::Request request;
    request.trackPath = mkv;
    VideoPreparer::prepare(request, environment, [&](const auto& p, const auto&) { a = p; ++answers; });
    VideoPreparer::prepare(request, environment, [&](const auto& p, const auto&) { b = p; ++answers; });
    ASSERT_TRUE(test::waitFor([&] { return answers == 2; }, 120000));
    EXPECT_TRUE(a && a == b);
    EXPECT_EQ(runs().size(), 2);
}

// A caller that joins a preparation gets its stages and progress as the first caller does, even
// when that first caller gave no callbacks.
TEST_F(VideoPreparerTest, ACallerThatJoinsHearsTheStagesAndProgress)
{
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    ToolProvisioning::Environment environment{fixture.context({toolFolder()}), [] { return false; }, &model};
    int answers = 0;
    // The folder queue starts the preparation; the video session opens the same file.
    VideoPreparer::Request queued;
    queued.trackPath = mkv;
    queued.durationSeconds = 2;
    VideoPreparer::prepare(queued, environment, [&](const auto&, const auto&) { ++answers; });
    std::vector<VideoPrepareStage> stages;
    std::vector<double> progress;
    VideoPreparer::Request session;
    session.trackPath = mkv;
    session.durationSeconds = 2;
    session.onStage = [&](VideoPrepareStage stage) { stages.push_back(stage); };
    session.progress = [&](double fraction) { progress.push_back(fraction); };
    VideoPreparer::prepare(session, environment, [&](const auto&, const auto&) { ++answers; });

    ASSERT_TRUE(test::waitFor([&] { return answers == 2; }, 120000));
    // Exactly one entry: the stage is told once, not both on joining and again when the run
    // starts.
    EXPECT_EQ(stages, std::vector<VideoPrepareStage>{VideoPrepareStage::Remux});
    EXPECT_FALSE(progress.empty());
    EXPECT_EQ(runs().size(), 2); // one conversion, one subtitle extraction

    // Joining while a run is under way tells the stage of that run at once.
    useTool(Tool::Hangs);
    const QString other = test::makeMkvWithSubtitles(dir.path(), QStringLiteral("other.mkv"));
    auto cancellation = Cancellation::make();
    const Result first = prepare(other, 2.0, std::nullopt, cancellation, [&] {
        ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(toolFolder() + QStringLiteral("/started")); }));
        stages.clear();
        session.trackPath = other;
        // The joining caller needs a cancellation of its own, because a run goes on while one of
        // its callers still wants it. Both are cancelled below so that the hanging run ends.
        session.cancellation = Cancellation::make();
        VideoPreparer::prepare(session, environment, [&](const auto&, const auto&) { ++answers; });
        EXPECT_TRUE(test::waitFor([&] { return !stages.empty(); }, 10000));
        cancellation->cancel();
        session.cancellation->cancel();
    });
    ASSERT_TRUE(first.error);
    // Two answers came from the first half of the test; the third is the joined caller's. The
    // first caller of this half is answered through prepare and is not counted here.
    ASSERT_TRUE(test::waitFor([&] { return answers == 3; }));
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.front(), VideoPrepareStage::Remux);
}

// A cancel concerns only the caller that made it. That caller gets the cancelled error while the
// shared run goes on for the other.
TEST_F(VideoPreparerTest, ACallerThatCancelsLeavesTheOthersTheirCopy)
{
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    ToolProvisioning::Environment environment{fixture.context({toolFolder()}), [] { return false; }, &model};
    std::optional<PrepareError> cancelledError;
    std::optional<VideoPreparer::Prepared> kept;
    int answers = 0;
    VideoPreparer::Request leaving;
    leaving.trackPath = mkv;
    leaving.cancellation = Cancellation::make();
    bool leavingHeardProgress = false;
    leaving.progress = [&](double) { leavingHeardProgress = true; };
    VideoPreparer::prepare(leaving, environment, [&](const auto&, const auto& e) {
        cancelledError = e;
        ++answers;
    });
    VideoPreparer::Request staying;
    staying.trackPath = mkv;
    VideoPreparer::prepare(staying, environment, [&](const auto& p, const auto&) {
        kept = p;
        ++answers;
    });
    // Both requests and this cancel follow one another without a wait, so the caller has left
    // before it could hear any progress.
    leaving.cancellation->cancel();

    ASSERT_TRUE(test::waitFor([&] { return answers == 2; }, 120000));
    ASSERT_TRUE(cancelledError);
    EXPECT_EQ(cancelledError->description(), QStringLiteral("Couldn't prepare this video: The operation was cancelled."));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->extractedSubtitles);
    EXPECT_FALSE(leavingHeardProgress);
    // Two runs and not more: the conversion was not started over when the caller that had begun it
    // left.
    EXPECT_EQ(runs().size(), 2); // one conversion, one subtitle extraction
}

// The video session asks for an mkv, the user moves to another file (cancelling), then comes
// back to the mkv: the new request starts its own preparation instead of joining the one
// being stopped.
TEST_F(VideoPreparerTest, ARunEveryCallerCancelledIsStoppedAndNeverJoined)
{
    useTool(Tool::Hangs);
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    const QString other = test::makeMkvWithSubtitles(dir.path(), QStringLiteral("other.mkv"));
    ToolProvisioning::Environment environment{fixture.context({toolFolder()}), [] { return false; }, &model};
    // The callback is called long after ask has returned. It may still use error and answers,
    // because these refer to the test's own variables and not to anything local to ask.
    const auto ask = [&](const QString& path, const CancellationPtr& cancellation, std::optional<PrepareError>& error,
                         int& answers) {
        VideoPreparer::Request request;
        request.trackPath = path;
        request.durationSeconds = 2;
        request.cancellation = cancellation;
        VideoPreparer::prepare(request, environment, [&error, &answers](const auto&, const auto& e) {
            error = e;
            ++answers;
        });
    };
    std::optional<PrepareError> sessionError, queueError;
    int sessionAnswers = 0, queueAnswers = 0;
    auto session = Cancellation::make();
    auto queue = Cancellation::make();
    ask(mkv, session, sessionError, sessionAnswers);
    ask(mkv, queue, queueError, queueAnswers);
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(toolFolder() + QStringLiteral("/started")); }));

    session->cancel();
    ASSERT_TRUE(test::waitFor([&] { return sessionAnswers == 1; }));
    EXPECT_EQ(sessionError->detail, FFmpegRunner::cancelledText());
    // The run still has a caller, so the queue must not be answered yet.
    EXPECT_EQ(queueAnswers, 0);

    queue->cancel(); // the last caller: the run stops
    // Swapped at once, while the stopped script may still be ending. The new requests find the
    // real ffmpeg; joining the old run would end in its cancelled error.
    useTool(Tool::Real);
    std::optional<PrepareError> otherError;
    int otherAnswers = 0;
    ask(other, {}, otherError, otherAnswers);
    const Result again = prepare(mkv, 2.0);
    ASSERT_TRUE(again.prepared) << again.error->description().toStdString();
    EXPECT_EQ(again.stages, std::vector<VideoPrepareStage>{VideoPrepareStage::Remux});
    ASSERT_TRUE(test::waitFor([&] { return otherAnswers == 1; }, 120000));
    EXPECT_FALSE(otherError);
    // Exactly one answer for each caller that cancelled: the later preparation of the same file
    // must not answer them again.
    EXPECT_EQ(queueAnswers, 1);
    EXPECT_EQ(queueError->detail, FFmpegRunner::cancelledText());
    EXPECT_TRUE(test::waitFor([&] { return QFileInfo::exists(toolFolder() + QStringLiteral("/terminated")); }));
    EXPECT_EQ(sessionAnswers, 1);
    EXPECT_TRUE(partFiles().isEmpty());
}

// The source lies in an ordinary folder and no private places are set; the mode being active is
// enough to keep the copy out of the store.
TEST_F(VideoPreparerTest, CopiesMadeInSecureModeBelongToTheSession)
{
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    SecureModeState::shared().setActive(true);
    const Result result = prepare(mkv, 2.0);
    ASSERT_TRUE(result.prepared);
    EXPECT_TRUE(SecureModeState::shared().sessionArtifacts().contains(result.prepared->media));
    EXPECT_TRUE(SecureModeState::shared().sessionArtifacts().contains(*result.prepared->extractedSubtitles));
    // Kept in this process's private work folder, where the mode finds it again; not in the store.
    EXPECT_TRUE(result.prepared->media.startsWith(PrivateWorkFolder::path() + QStringLiteral("/Converted/")));
    EXPECT_EQ(VideoPreparer::cachedPrepared(mkv), result.prepared);
    EXPECT_FALSE(ConvertedCopyStore::existingCopy(mkv, QStringLiteral("mp4")));

    // Closed before the copy was written: nothing of it stays.
    const QString avi = test::makeMpeg4Avi(dir.path());
    bool finished = false;
    std::optional<PrepareError> error;
    VideoPreparer::Request request;
    request.trackPath = avi;
    VideoPreparer::prepare(request, ToolProvisioning::Environment{fixture.context({toolFolder()}), [] { return false; }, &model},
                           [&](const auto&, const auto& e) {
                               error = e;
                               finished = true;
                           });
    // Switched off right after the request, so the conversion ends when the session it belonged to
    // is over. The result is then an error of its own kind and not a copy.
    SecureModeState::shared().setActive(false);
    ASSERT_TRUE(test::waitFor([&] { return finished; }, 120000));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, PrepareError::Kind::secureModeClosed);
    EXPECT_FALSE(VideoPreparer::cachedPrepared(avi));
}

TEST_F(VideoPreparerTest, WithoutFFmpegNothingIsWritten)
{
    QFile::remove(toolFolder() + QStringLiteral("/ffmpeg"));
    const Result result = prepare(test::makeMpeg4Avi(dir.path()), 2.0);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind, PrepareError::Kind::provisioning);
    EXPECT_EQ(result.error->description(),
              QStringLiteral("Accept the licence terms in the main window before Varnel downloads ffmpeg."));
    // The store's folder may be missing or empty; only a file in it would fail the check.
    EXPECT_FALSE(QFileInfo::exists(convertedFolder()) && !QDir(convertedFolder()).isEmpty());
}

// The copy's disk (a gocryptfs mount) stops answering at each step that writes it: before the
// part file is made, as the copy's run ends (its check and move into place) and as the
// subtitles' run ends (their size and move). The window's thread never waits on the disk, and
// the preparation finishes once the disk answers again.
TEST_F(VideoPreparerTest, ACopyWhoseDiskStopsAnsweringNeverHoldsTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    ASSERT_FALSE(mkv.isEmpty());
    struct Case {
        const char* name;
        QString stopAfterRunWriting; // empty: stopped before the preparation starts
    };
    const Case cases[] = {
        {"before the part file is made", {}},
        {"as the copy's run ends", QStringLiteral(".part.mp4")},
        {"as the subtitles' run ends", QStringLiteral(".part.srt")},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.file(QStringLiteral("disk%1").arg(++index));
        // Each case gets a new mount in its own folder, so a disk stopped in one case can't
        // disturb the next.
        test::GocryptfsMount mount(dir, folder + QStringLiteral("/cipher"), folder + QStringLiteral("/mnt"));
        ASSERT_TRUE(mount.mounted());
        // The mount point is copied into the lambda, because the lookup stays set after this pass
        // has destroyed its mount.
        ConvertedCopyStore::setVolumeRootLookupForTesting([point = mount.point()](const QString&) { return point; });
        // Beside the mount and not inside it: creating the marker on the stopped disk would block
        // the script itself.
        const QString stopped = folder + QStringLiteral("/stopped");
        QFile::remove(toolFolder() + QStringLiteral("/ffmpeg"));
        // ffmpeg is run as a child and not through exec, so the script is still there to stop the
        // disk afterwards. The preparer sees the run end only when the disk is already stopped,
        // and it still gets ffmpeg's own status. No output path ends in "never", so with that
        // suffix the script leaves the disk alone.
        test::writeScript(toolFolder(), QStringLiteral("ffmpeg"),
                          QStringLiteral("[ \"$1\" = -version ] && exec /usr/bin/ffmpeg -version\n"
                                         "for a in \"$@\"; do out=\"$a\"; done\n"
                                         "/usr/bin/ffmpeg \"$@\"; status=$?\n"
                                         "case \"$out\" in *'%1') kill -STOP %2; touch '%3';; esac\n"
                                         "exit $status\n")
                              .arg(c.stopAfterRunWriting.isEmpty() ? QStringLiteral("never") : c.stopAfterRunWriting)
                              .arg(mount.pid())
                              .arg(stopped));
        ToolProvisioning::clearProbeCache();

        // Should the main thread wait on the disk anyway, the disk answers again after a while,
        // so the test ends and the heartbeat shows the wait.
        test::ResumeAfter watchdog(mount.pid(), std::chrono::seconds(40));
        // Also covers an assertion that leaves the loop early. The guard is declared after the
        // mount and so runs before the mount is taken down, which would otherwise have to deal
        // with a stopped process.
        const auto resumeAtEnd = qScopeGuard([&] { mount.resume(); });

        if (c.stopAfterRunWriting.isEmpty()) {
            ASSERT_TRUE(mount.stop());
        }
        test::MainThreadHeartbeat heartbeat;
        bool finished = false;
        Result result;
        VideoPreparer::Request request;
        request.trackPath = mkv;
        request.durationSeconds = 2.0;
        request.forcedStage = VideoPrepareStage::Remux;
        ToolProvisioning::Environment environment{fixture.context({toolFolder()}), [] { return false; }, &model};
        VideoPreparer::prepare(request, environment, [&](const auto& p, const auto& e) {
            result.prepared = p;
            result.error = e;
            finished = true;
        });
        if (!c.stopAfterRunWriting.isEmpty()) {
            ASSERT_TRUE(test::waitFor([&] { return QFile::exists(stopped); }, 120000));
        }
        // The step after the stop is under way meanwhile; a wait on the disk holds the thread
        // until the watchdog lets the disk answer.
        QTest::qWait(1500);
        // Still unfinished after 1.5 s, which shows that the preparation really is waiting for the
        // disk and that the small gap below was measured during that wait.
        EXPECT_FALSE(finished);
        // The limit of 10 s lies well below the watchdog's 40 s, so a thread held until the
        // watchdog acts exceeds it, while a slow machine has room.
        EXPECT_LT(heartbeat.longestGapMs(), 10000);

        ASSERT_TRUE(mount.resume());
        ASSERT_TRUE(test::waitFor([&] { return finished; }, 120000));
        ASSERT_TRUE(result.prepared) << result.error->description().toStdString();
        EXPECT_TRUE(result.prepared->media.startsWith(mount.point() + QLatin1Char('/')));
        EXPECT_TRUE(QFileInfo::exists(result.prepared->media));
        ASSERT_TRUE(result.prepared->extractedSubtitles);
        EXPECT_TRUE(varnel::test::readFile(*result.prepared->extractedSubtitles).contains("Hello there"));
        // Measured again because the last moves and the answer come after the disk is back, and
        // they must not hold the thread either.
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
        // The next case prepares the same source afresh on its own disk.
        ASSERT_TRUE(QFile::remove(result.prepared->media));
        ASSERT_TRUE(QFile::remove(*result.prepared->extractedSubtitles));
    }
}
