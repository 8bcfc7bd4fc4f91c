/*
 * Runs ConvertModel against real ffmpeg and reads the results back with ffprobe, so names, labels,
 * codecs and lengths are checked on files that were really written. The suite makes its clips once
 * in a shared folder, and the tests copy what they need into a work folder of their own, so the
 * numbering of outputs starts afresh. A test asks the model for operations, waits in settle()
 * until nothing is probing, waiting or running, and then looks at the jobs and their files. A join
 * lists its job some time after it is asked for, so the join tests first wait for that job to
 * appear. The last two tests also switch on the process-wide SecureModeState and put it back
 * afterwards.
 */
#include "convert/ConvertModel.h"
#include "library/SecureModeState.h"
#include "library/VaultWorkFolder.h"
#include "mediatools/MediaInputGuard.h"
#include "platform/AppPaths.h"
#include "platform/PrivateWorkFolder.h"

#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using Kind = ConvertJob::State::Kind;

namespace {

// What ffprobe says of a file: its duration and each stream's codec type and name.
struct Probed {
    // In seconds. It stays 0 when ffprobe gives no readable duration, so a check with only an
    // upper bound would pass for a broken file.
    double duration = 0;
    QStringList streams; // "video:h264", "audio:aac", …
};

// Runs ffprobe and blocks for up to 30 s. A file it can't read gives an empty result and no error,
// so the caller's comparison is what fails.
Probed probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json", "-show_entries",
                                              "format=duration:stream=codec_type,codec_name", path});
    ffprobe.waitForFinished(30000);
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    Probed result;
    result.duration = root.value("format").toObject().value("duration").toString().toDouble();
    for (const QJsonValue& stream : root.value("streams").toArray()) {
        const QJsonObject object = stream.toObject();
        // Streams stay in the file's order, so the lists the tests compare with are ordered too:
        // video first, then sound.
        result.streams.append(object.value("codec_type").toString() + ":" + object.value("codec_name").toString());
    }
    return result;
}

} // namespace

// Real ffmpeg on two-second generated clips.
class ConvertMediaTest : public ::testing::Test {
protected:
    // Encoding is slow, so the clips are made once for the whole suite and the tests work on
    // copies. A clip that can't be made fails the suite's setup here.
    static void SetUpTestSuite()
    {
        media = new test::TempDir();
        const QString video = "testsrc=size=160x120:rate=25:duration=2";
        const QString tone = "sine=frequency=440:duration=2";
        // H.264 and AAC. At 25 frames a second, "-g 10" puts a keyframe at least every 0.4 s. A
        // lossless trim can only begin at a keyframe, so with sparse ones a cut at 0.5 s could
        // reach back to the start of the clip.
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", tone, "-c:v", "libx264", "-pix_fmt",
                                     "yuv420p", "-g", "10", "-c:a", "aac", "-shortest", media->file("clip.mp4")}));
        // Same picture size and sound as clip.mp4 but another video codec, which is what makes a
        // join of the two re-encode.
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", tone, "-c:v", "mpeg4", "-c:a",
                                     "aac", "-shortest", media->file("other.mp4")}));
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", tone, "-c:a", "libmp3lame", media->file("tone.mp3")}));
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", tone, "-c:a", "flac", media->file("tone.flac")}));
        // Codecs of the WebM container, so that a precise trim, which encodes H.264 and AAC, has
        // to change the file's extension.
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", tone, "-c:v", "libvpx", "-c:a",
                                     "libvorbis", "-shortest", media->file("clip.webm")}));
        // Without the three maps ffmpeg would keep only one of the two tones. Only the first track
        // is given a language; the second stays unnamed so that its "Track 2" label can be tested.
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", tone, "-f", "lavfi", "-i",
                                     "sine=frequency=880:duration=2", "-map", "0", "-map", "1", "-map", "2", "-c:v",
                                     "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-metadata:s:a:0", "language=eng",
                                     "-shortest", media->file("two languages.mp4")}));
    }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }

    // Gives each test a new model on the real services, with two replaced: ffmpeg is the one found
    // on the PATH, and the plain join folder lies in the test's work folder, where its contents
    // can be checked.
    void SetUp() override
    {
        auto services = ConvertModel::Services::real();
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        // Answers at once, inside the call, so no event loop is needed to get the tool.
        services.provideFFmpeg = [ffmpeg](ConvertModel::Services::ToolDone done) { done(ffmpeg, {}); };
        services.joinFolder = [this](QString*) { return work.file("Olvex Varnel Join"); };
        model = std::make_unique<ConvertModel>(services);
    }

    // A copy of a generated file in this test's own folder.
    QString copy(const QString& name, const QString& as = {}) const
    {
        // `as` may hold a subfolder, but QFile::copy neither makes folders nor overwrites a file:
        // the folder must exist already, and a name serves once per test.
        const QString target = work.file(as.isEmpty() ? name : as);
        QFile::copy(media->file(name), target);
        return target;
    }

    // Waits up to two minutes for the model to come to rest; false means it didn't. With nothing
    // probing and no jobs it is true at once, so it doesn't prove that a job was ever listed.
    bool settle()
    {
        return test::waitFor(
            [&] {
                // An operation that is still probing has listed no job yet, so the job states
                // alone would look settled too early.
                return !model->isRunning() && model->probingOperations() == 0 && std::none_of(model->jobs().begin(), model->jobs().end(), [](const ConvertJob& j) {
                    return j.state.is(Kind::Waiting) || j.state.is(Kind::Running);
                });
            },
            120000);
    }

    // Uses EXPECT, so one run reports every failed job with its label and ffmpeg's text. An empty
    // job list passes, which is why tests also look at the jobs themselves.
    void expectAllDone() const
    {
        for (const ConvertJob& job : model->jobs())
            EXPECT_TRUE(job.state.is(Kind::Done)) << job.label.toStdString() << ": " << job.state.text.toStdString();
    }

    static test::TempDir* media;
    test::TempDir work;
    // Declared after `work` and so destroyed before it: the model's joinFolder callback reads
    // `work`.
    std::unique_ptr<ConvertModel> model;
};

test::TempDir* ConvertMediaTest::media = nullptr;

// One video is converted to every format in turn, all beside the source. The three MP3 bitrates
// want the same name, so the second and third get " 2" and " 3", while the other extensions are
// still free.
TEST_F(ConvertMediaTest, ConvertsSoundToTheSixFormats)
{
    const QString source = copy("clip.mp4");
    for (AudioConvertFormat format : AudioConvertFormats::kAll)
        model->convertAudio({source}, format);
    ASSERT_TRUE(settle());
    expectAllDone();
    // In the order of kAll, because row i is compared with job i.
    const std::pair<const char*, const char*> expected[] = {
        {"clip (converted).mp3", "audio:mp3"},   {"clip (converted) 2.mp3", "audio:mp3"},
        {"clip (converted) 3.mp3", "audio:mp3"}, {"clip (converted).m4a", "audio:aac"},
        {"clip (converted).flac", "audio:flac"}, {"clip (converted).wav", "audio:pcm_s16le"},
    };
    for (qsizetype i = 0; i < model->jobs().size(); ++i) {
        const ConvertJob& job = model->jobs().at(i);
        EXPECT_EQ(job.output, work.file(QString::fromUtf8(expected[i].first)));
        // The list has a single entry, so this also shows that the picture was left out.
        EXPECT_EQ(probe(job.output).streams, QStringList{QString::fromLatin1(expected[i].second)});
    }
}

// Each source is trimmed twice, first losslessly and then precisely, so jobs with an even index
// are stream copies and those with an odd index are re-encoded.
TEST_F(ConvertMediaTest, TrimsLosslesslyAndPrecisely)
{
    const QStringList sources{copy("clip.mp4"), copy("tone.mp3"), copy("tone.flac"), copy("clip.webm")};
    for (const QString& source : sources) {
        model->trim(source, true, 0.5, 1.5);
        model->trim(source, false, 0.5, 1.5);
    }
    ASSERT_TRUE(settle());
    expectAllDone();
    // Numbers follow the final name, whatever the source. The precise trim of clip.webm becomes an
    // mp4, and as clip.mp4 already took "clip (trimmed).mp4" and " 2", it gets " 3". In the same
    // way the FLAC's precise trim is the second "tone (trimmed)" with the m4a extension.
    const char* outputs[] = {"clip (trimmed).mp4", "clip (trimmed) 2.mp4", "tone (trimmed).mp3", "tone (trimmed).m4a",
                             "tone (trimmed).flac", "tone (trimmed) 2.m4a", "clip (trimmed).webm",
                             "clip (trimmed) 3.mp4"};
    for (qsizetype i = 0; i < model->jobs().size(); ++i) {
        const ConvertJob& job = model->jobs().at(i);
        SCOPED_TRACE(job.output.toStdString());
        EXPECT_EQ(job.output, work.file(QString::fromUtf8(outputs[i])));
        const Probed probed = probe(job.output);
        // The span asked for is 1 s, but a stream copy cuts only where the codec allows, so the
        // bounds are wide. The upper one of 1.8 s still tells a cut file from the uncut 2 s.
        EXPECT_GT(probed.duration, 0.4);
        // A FLAC stream copy keeps the source's length in its header (ffmpeg 5.1).
        if (!job.output.endsWith(QLatin1String(".flac"))) {
            EXPECT_LT(probed.duration, 1.8);
        }
    }
    // Labels round to whole seconds: 0.5 is shown as 0:01 and 1.5 as 0:02.
    EXPECT_EQ(model->jobs().at(1).label, QStringLiteral("Trim 0:01–0:02 (precise)"));
    EXPECT_EQ(probe(model->jobs().at(1).output).streams, (QStringList{"video:h264", "audio:aac"}));
    EXPECT_EQ(probe(model->jobs().at(3).output).streams, QStringList{"audio:aac"});
}

// The numbers in the list are cut points, not lengths. Two cuts at 1.0 in a 2 s clip give the
// stretches 0–1, 1–1 and 1–2; the empty middle one gets no job, but the last keeps its number, so
// the parts are 1 and 3.
TEST_F(ConvertMediaTest, SplitsIntoNumberedParts)
{
    const QString source = copy("clip.mp4");
    model->split(source, {1.0, 1.0}, false, 2.0);
    ASSERT_TRUE(settle());
    expectAllDone();
    // An ASSERT, because the lines below index both jobs.
    ASSERT_EQ(model->jobs().size(), 2);
    EXPECT_EQ(model->jobs().at(0).label, QStringLiteral("Part 1 · 0:00–0:01 (precise)"));
    EXPECT_EQ(model->jobs().at(1).label, QStringLiteral("Part 3 · 0:01–0:02 (precise)"));
    EXPECT_EQ(model->jobs().at(1).output, work.file("clip (part 3).mp4"));
    for (const ConvertJob& job : model->jobs())
        EXPECT_NEAR(probe(job.output).duration, 1.0, 0.2);
}

// Parts with the same streams are joined by copying, through a list file; parts that differ are
// decoded and encoded again. The apostrophe in the first name must survive the quoting in that
// list.
TEST_F(ConvertMediaTest, JoinsAlikePartsByCopyAndOthersByReencoding)
{
    const QStringList alike{copy("clip.mp4", "It's one.mp4"), copy("clip.mp4", "two.mp4")};
    model->join(alike, true);
    ASSERT_TRUE(test::waitFor([&] { return !model->jobs().isEmpty(); }));
    ASSERT_TRUE(settle());
    expectAllDone();
    const ConvertJob copied = model->jobs().last();
    EXPECT_EQ(copied.label, QStringLiteral("Join 2 files"));
    // contains() compares whole arguments. A copy join has "concat" on its own after "-f"; a
    // re-encoding one has the word only inside its filter graph and wouldn't match.
    EXPECT_TRUE(copied.arguments.contains("concat"));
    EXPECT_EQ(copied.output, work.file("It's one (joined).mp4"));
    EXPECT_NEAR(probe(copied.output).duration, 4.0, 0.3);
    EXPECT_TRUE(QDir(work.file("Olvex Varnel Join")).isEmpty()); // the list went with its job

    // H.264 against MPEG-4 video, so a copy is ruled out. The line break adds a name that couldn't
    // stand in a list either.
    const QStringList differ{copy("clip.mp4", "a\nline.mp4"), copy("other.mp4")};
    model->join(differ, true);
    ASSERT_TRUE(test::waitFor([&] { return model->jobs().size() == 2; }));
    ASSERT_TRUE(settle());
    expectAllDone();
    const ConvertJob reencoded = model->jobs().last();
    EXPECT_EQ(reencoded.label, QStringLiteral("Join 2 files (parts differ — re-encoding)"));
    // This job is already the re-encode, so it carries no second attempt.
    EXPECT_FALSE(reencoded.fallbackArguments.has_value());
    EXPECT_EQ(probe(reencoded.output).streams, (QStringList{"video:h264", "audio:aac"}));
    EXPECT_NEAR(probe(reencoded.output).duration, 4.0, 0.3);
}

// These parts have the same streams and could be copied, but a list holds one file per line and
// can't carry this name. The join therefore goes through the filter graph, and its output keeps
// the first part's name, line break included.
TEST_F(ConvertMediaTest, LineBreakInAPartNameJoinsWithoutAList)
{
    const QStringList parts{copy("tone.mp3", "first\npart.mp3"), copy("tone.mp3", "second.mp3")};
    model->join(parts, false);
    ASSERT_TRUE(test::waitFor([&] { return !model->jobs().isEmpty(); }));
    ASSERT_TRUE(settle());
    expectAllDone();
    const ConvertJob job = model->jobs().last();
    EXPECT_FALSE(job.arguments.contains("concat"));
    EXPECT_EQ(job.output, work.file("first\npart (joined).m4a"));
    EXPECT_NEAR(probe(job.output).duration, 4.0, 0.3);
}

// Parts with more than one sound track make the join stop and ask: the model holds a pending
// choice and lists no job until the choice is confirmed.
TEST_F(ConvertMediaTest, JoinAsksForLanguagesAndKeepsTheTickedOnes)
{
    const QStringList parts{copy("two languages.mp4", "a.mp4"), copy("two languages.mp4", "b.mp4")};
    model->join(parts, true);
    ASSERT_TRUE(test::waitFor([&] { return model->pendingLanguageChoice().has_value(); }));
    const ConvertModel::LanguageChoice choice = *model->pendingLanguageChoice();
    // Pairs of track index and shown name. The second track has no language of its own, so index 1
    // is shown as "Track 2". Both start ticked.
    EXPECT_EQ(choice.tracks, (QList<std::pair<int, QString>>{{0, "English"}, {1, "Track 2"}}));
    EXPECT_EQ(choice.selected, (QSet<int>{0, 1}));
    EXPECT_TRUE(model->jobs().isEmpty());

    // The choice is a copy, so the new selection counts only once it is handed back to the model,
    // before confirming.
    ConvertModel::LanguageChoice second = choice;
    second.selected = {1};
    model->setPendingLanguageChoice(second);
    model->confirmLanguageChoice();
    EXPECT_FALSE(model->pendingLanguageChoice().has_value());
    ASSERT_TRUE(test::waitFor([&] { return !model->jobs().isEmpty(); }));
    ASSERT_TRUE(settle());
    expectAllDone();
    const ConvertJob job = model->jobs().last();
    // "0:a:1" maps the second sound track, counted from 0; the probe below then finds one sound
    // stream where the parts had two.
    EXPECT_TRUE(job.arguments.contains("0:a:1"));
    EXPECT_EQ(probe(job.output).streams, (QStringList{"video:h264", "audio:aac"}));
}

// A crafted "holiday.mkv" that is really a playlist naming a video outside the folder, and
// a "party.mp3" that is really an ffconcat list naming it: conversions, trims, splits and joins
// of them fail with the guard's plain text and write nothing.
TEST_F(ConvertMediaTest, ListsNamedLikeMediaConvertNothing)
{
    // Kept in the suite's folder, outside `work`, so the listing of `work` at the end shows only
    // the sources and whatever the jobs wrote.
    const QString secret = media->file("secret.ts");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=1", "-f", "lavfi", "-i",
                                 "sine=frequency=1000:duration=1", "-c:v", "libx264", "-c:a", "aac", "-shortest", secret}));
    const QString holiday = work.write("holiday.mkv", test::hlsListNaming(secret));
    const QString party = work.write("party.mp3", test::ffconcatListNaming(secret));
    const QString clip = copy("clip.mp4");

    model->convertAudio({holiday, party}, AudioConvertFormat::Mp3_192);
    model->trim(holiday, true, 0.2, 0.8);
    model->trim(party, false, 0.2, 0.8);
    model->split(holiday, {0.5}, false, 1.0);
    model->join({clip, holiday}, true);
    // Two conversions, two trims, two parts from the split at 0.5 of 1.0, and one join make seven
    // jobs.
    ASSERT_TRUE(test::waitFor([&] { return model->jobs().size() >= 7; }));
    ASSERT_TRUE(settle());

    for (const ConvertJob& job : model->jobs()) {
        // Compares the text as well as the kind, so a job that failed for some other reason, such
        // as an error of ffmpeg's own, doesn't pass.
        EXPECT_EQ(job.state, ConvertJob::State::failed(MediaInputGuard::refusedText()))
            << job.label.toStdString() << ": " << job.state.text.toStdString();
    }
    // entryList sorts by name. Hidden files are included because an unfinished output has a name
    // that starts with a dot.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"clip.mp4", "holiday.mkv", "party.mp3"}));
}

// The files under `folder`, at any depth, whose bytes hold `text`.
static QStringList filesHolding(const QString& folder, const QByteArray& text)
{
    QStringList found;
    // A folder that doesn't exist gives an empty result, the same as one without a match. Files
    // that can't be opened are skipped.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

// A join's list names its parts: for files of the vault it is written inside the vault's work
// folder, for files of a private folder inside this run's private work folder, never in the
// plain join folder; and it goes with its job.
TEST_F(ConvertMediaTest, AJoinOfPrivateFilesKeepsItsListWithThem)
{
    const QString vault = work.file("Secure Vault");
    const QString privateFolder = work.file("Private");
    QDir().mkpath(vault + "/My Private Diary");
    QDir().mkpath(privateFolder);
    SecureModeState& secure = SecureModeState::shared();
    secure.setActive(true);
    secure.setPlaces({privateFolder}, vault);
    struct Case {
        const char* name;
        QString partsFolder;
        QString listFolder;
    };
    // The third case is the contrast: with Secure Mode still on, files outside the vault and the
    // private folder use the plain join folder.
    const Case cases[] = {
        {"two vault files", vault + "/My Private Diary", VaultWorkFolder::pathIn(vault) + "/Olvex Varnel Join"},
        {"two files of a private folder", privateFolder, PrivateWorkFolder::path() + "/Olvex Varnel Join"},
        {"two ordinary files", work.file("Ordinary"), work.file("Olvex Varnel Join")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(c.partsFolder);
        // copy() takes names below `work`, so the absolute folder is made relative again, for
        // example to "Secure Vault/My Private Diary/secret one.mp3".
        const QStringList parts{copy("tone.mp3", QDir(work.path()).relativeFilePath(c.partsFolder + "/secret one.mp3")),
                                copy("tone.mp3", QDir(work.path()).relativeFilePath(c.partsFolder + "/secret two.mp3"))};
        // Jobs of the earlier cases stay listed, so a new one shows only as a higher count.
        const qsizetype before = model->jobs().size();
        model->join(parts, false);
        ASSERT_TRUE(test::waitFor([&] { return model->jobs().size() > before; }));
        // A copy, because `list` below points into its arguments and is still used after the queue
        // has run and the model's own jobs have changed.
        const ConvertJob joined = model->jobs().last();
        const auto list = std::find_if(joined.arguments.begin(), joined.arguments.end(),
                                       [](const QString& argument) { return argument.endsWith(".txt"); });
        ASSERT_NE(list, joined.arguments.end()) << "a copy join reads a list";
        EXPECT_EQ(QFileInfo(*list).path(), c.listFolder);
        ASSERT_TRUE(settle());
        expectAllDone();
        EXPECT_FALSE(QFileInfo::exists(*list)) << "the list went with its job";
        // Nothing in the clear names the parts: not the plain join folder, not the private
        // temporary folder's own files (the private work folder is this run's, swept when it ends).
        EXPECT_EQ(filesHolding(work.file("Olvex Varnel Join"), "secret"), QStringList());
        EXPECT_EQ(filesHolding(AppPaths::privateTemp(), "secret"), QStringList());
    }
    // SecureModeState is one object for the whole process; left on, it would change where later
    // tests put their files.
    secure.takeSessionArtifacts();
    secure.setPlaces({}, std::nullopt);
    secure.setActive(false);
}

// A join whose list goes into a vault that stopped answering (a gocryptfs mount under
// kill -STOP): the list's folder is made and written off the main thread, and the join is
// listed, its list in the vault, once the vault answers.
TEST_F(ConvertMediaTest, AJoinListInAStoppedVaultNeverHoldsTheWindow)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    test::GocryptfsMount mount(work, work.file("cipher"), work.file("Secure Vault"));
    ASSERT_TRUE(mount.mounted());
    const QString vault = mount.point();
    SecureModeState& secure = SecureModeState::shared();
    secure.setActive(true);
    secure.setPlaces({}, vault);
    // Runs on each way out of the test from here, a failed ASSERT included. It is declared after
    // the mount and so runs before the mount goes.
    const auto leave = qScopeGuard([&] {
        secure.takeSessionArtifacts();
        secure.setPlaces({}, std::nullopt);
        secure.setActive(false);
    });
    // The first part (and so the output) on a disk that answers, the second in the vault.
    const QStringList parts{copy("tone.mp3", "ordinary one.mp3"), copy("tone.mp3", "Secure Vault/secret two.mp3")};
    const QString listFolder = VaultWorkFolder::pathIn(vault) + "/Olvex Varnel Join";
    {
        // The vault is stopped only inside this block, so the wait for the job after it is a wait
        // on a vault that answers.
        const test::StoppedDiskWatchdog stopped(mount, std::chrono::seconds(40));
        ASSERT_TRUE(stopped.stopped());
        // Goes on only when a look at the list's folder really hangs; otherwise the join might get
        // through and the test would show nothing.
        ASSERT_TRUE(test::StoppedDiskWatchdog::waitUntilBlocked(listFolder));
        test::MainThreadHeartbeat heartbeat;
        model->enqueueJoin(parts, false, std::nullopt);
        // qWait runs the event loop, so the heartbeat can beat and a job listed too early would be
        // seen by the next check.
        QTest::qWait(1000); // the list waits on its worker
        EXPECT_TRUE(model->jobs().isEmpty());
        // A held main thread shows the watchdog's 40 s; a free one stays far below this.
        EXPECT_LT(heartbeat.longestGapMs(), 10000);
    }
    ASSERT_TRUE(test::waitFor([&] { return !model->jobs().isEmpty(); }));
    const ConvertJob joined = model->jobs().last();
    const auto list = std::find_if(joined.arguments.begin(), joined.arguments.end(),
                                   [](const QString& argument) { return argument.endsWith(".txt"); });
    ASSERT_NE(list, joined.arguments.end()) << "a copy join reads a list";
    // One part in the vault is enough to put the list there, though the first part and the output
    // lie outside it.
    EXPECT_EQ(QFileInfo(*list).path(), listFolder);
    ASSERT_TRUE(settle());
    expectAllDone();
}
