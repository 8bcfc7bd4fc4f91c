/*
 * Runs ConvertModel's exports, crops, turns, splits and joins with the real ffmpeg on short
 * generated clips. The suite makes its clips once in a shared folder; a test copies what it needs
 * into its own work folder, since outputs land beside their source. It then queues work on the
 * model, calls settle() with the total number of jobs expected so far, and checks labels, states
 * and outputs. Written files are measured with ffprobe through probe(), and a turned picture is
 * compared by its pixels. Both ffmpeg and ffprobe must be installed.
 */
#include "convert/ConvertModel.h"
#include "mediatools/MediaInputGuard.h"

#include "platform/media/FrameGrabber.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace varnel;
using Kind = ConvertJob::State::Kind;

namespace {

struct Probed {
    double duration = 0;
    QStringList streams; // "video:h264", "audio:aac", …
    QSize size;          // of the first video stream, as stored
};

Probed probe(const QString& path)
{
    // When ffprobe fails or prints nothing usable, the JSON object is empty and the result keeps a
    // zero duration, no streams and an empty size, so the caller's checks fail without a crash.
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json", "-show_entries",
                                              "format=duration:stream=codec_type,codec_name,width,height", path});
    ffprobe.waitForFinished(30000);
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    Probed result;
    result.duration = root.value("format").toObject().value("duration").toString().toDouble();
    for (const QJsonValue& stream : root.value("streams").toArray()) {
        const QJsonObject object = stream.toObject();
        const QString type = object.value("codec_type").toString();
        result.streams.append(type + ":" + object.value("codec_name").toString());
        if (type == QLatin1String("video") && result.size.isEmpty())
            result.size = QSize(object.value("width").toInt(), object.value("height").toInt());
    }
    return result;
}

// The mean difference of two pictures' channels, 0…255; 255 when their sizes differ.
double difference(const QImage& a, const QImage& b)
{
    // Two null images have equal sizes, so the null check is needed as well; without it the sum
    // would be divided by zero.
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    // Alpha counts in the divisor although it is equal for opaque pictures, so a mean of 12 stands
    // for 16 per colour channel.
    return sum / (x.width() * x.height() * 4.0);
}

// Takes the picture at 0.5, not the very first. A file that cannot be opened gives a null image,
// which difference() scores as 255.
QImage firstFrame(const QString& path)
{
    media::FrameGrabber grabber;
    if (!grabber.open(path))
        return {};
    return grabber.frameAt(0.5);
}

} // namespace

// The editor's exports as the editor's run calls them, on real ffmpeg and tiny clips.
class ConvertExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new test::TempDir();
        const QString tone = "sine=frequency=440:duration=2";
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=2", "-f", "lavfi", "-i",
                                     tone, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                                     media->file("wide.mp4")}));
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-c:v", "libx264",
                                     "-pix_fmt", "yuv420p", media->file("silent.mp4")}));
        // One second longer than the video clips, so a result whose length follows the music can
        // be told apart.
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=660:duration=3", "-c:a", "aac",
                                     media->file("music.m4a")}));
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", tone, "-c:a", "libmp3lame", media->file("tone.mp3")}));
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=2", "-f", "lavfi", "-i",
                                     tone, "-f", "lavfi", "-i", "sine=frequency=880:duration=2", "-map", "0", "-map", "1",
                                     "-map", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                     "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=deu", "-shortest",
                                     media->file("two languages.mp4")}));
    }
    static void TearDownTestSuite()
    {
        delete media;
        media = nullptr;
    }

    void SetUp() override
    {
        // Starts from the real services and replaces two: ffmpeg comes straight from the PATH,
        // with done called at once, and the join folder lies inside the test's own work folder.
        auto services = ConvertModel::Services::real();
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        services.provideFFmpeg = [ffmpeg](ConvertModel::Services::ToolDone done) { done(ffmpeg, {}); };
        services.joinFolder = [this](QString*) { return work.file("Olvex Varnel Join"); };
        model = std::make_unique<ConvertModel>(services);
    }

    QString copy(const QString& name, const QString& as = {}) const
    {
        const QString target = work.file(as.isEmpty() ? name : as);
        QFile::copy(media->file(name), target);
        return target;
    }

    // Waits for `count` jobs to be listed and for the queue to finish them.
    bool settle(qsizetype count)
    {
        return test::waitFor(
            [&] {
                // Jobs can appear after a call has returned, so an idle model proves nothing by
                // itself: the count rules out stopping before the jobs are listed, and
                // probingOperations() covers files still being examined. Earlier jobs stay in the
                // list, so count is the total so far, not the number just added.
                return model->jobs().size() >= count && !model->isRunning() && model->probingOperations() == 0 &&
                       std::none_of(model->jobs().begin(), model->jobs().end(), [](const ConvertJob& j) {
                           return j.state.is(Kind::Waiting) || j.state.is(Kind::Running);
                       });
            },
            120000);
    }

    void expectAllDone() const
    {
        for (const ConvertJob& job : model->jobs())
            EXPECT_TRUE(job.state.is(Kind::Done)) << job.label.toStdString() << ": " << job.state.text.toStdString();
    }

    static test::TempDir* media;
    test::TempDir work;
    // Declared after work and so destroyed before it, because the joinFolder service reads work
    // through this.
    std::unique_ptr<ConvertModel> model;
};

test::TempDir* ConvertExportTest::media = nullptr;

TEST_F(ConvertExportTest, VideoEditsFillKeepSizeAndMixMusic)
{
    const QString wide = copy("wide.mp4");
    VideoEditOptions fill;
    fill.frame = EditFrame::Portrait;
    fill.frameMode = EditFrameMode::Fill;
    model->exportEdit({wide}, fill);
    ASSERT_TRUE(settle(1));

    VideoEditOptions keep;
    keep.frame = EditFrame::Portrait;
    keep.frameMode = EditFrameMode::Space;
    keep.container = EditContainer::Mkv;
    model->exportEdit({wide}, keep);
    ASSERT_TRUE(settle(2));

    VideoEditOptions mixed;
    mixed.soundtrack.mode = Soundtrack::Mode::Mix;
    mixed.soundtrack.music = media->file("music.m4a");
    model->exportEdit({wide}, mixed);
    ASSERT_TRUE(settle(3));
    expectAllDone();

    const auto jobs = model->jobs();
    EXPECT_EQ(jobs.at(0).output, work.file("wide (converted).mp4"));
    EXPECT_EQ(jobs.at(0).label, QStringLiteral("MP4 · H.264 · Original · Portrait · Fill screen"));
    // A 9:16 cut from 320x180 keeps the height: 180 * 9 / 16 = 101.25, taken down to the even 100,
    // as yuv420p video needs even sides.
    EXPECT_EQ(probe(jobs.at(0).output).size, QSize(100, 180));
    EXPECT_EQ(jobs.at(1).output, work.file("wide (converted).mkv"));
    // Here the width stays and the height grows: 320 * 16 / 9 = 568.9, again taken down to an even
    // number.
    EXPECT_EQ(probe(jobs.at(1).output).size, QSize(320, 568)); // 320 wide, space above and below
    // The first export already took "wide (converted).mp4"; the .mkv did not clash, as its
    // extension differs.
    EXPECT_EQ(jobs.at(2).output, work.file("wide (converted) 2.mp4"));
    EXPECT_EQ(jobs.at(2).label, QStringLiteral("MP4 · H.264 · Original · music mix"));
    const Probed withMusic = probe(jobs.at(2).output);
    EXPECT_EQ(withMusic.streams, (QStringList{"video:h264", "audio:aac"}));
    // The music lasts 3 seconds but the clip 2, so the video decides the length.
    EXPECT_NEAR(withMusic.duration, 2.0, 0.3);
}

TEST_F(ConvertExportTest, CropsCutAndAddSpace)
{
    const QString wide = copy("wide.mp4");
    model->crop({wide}, CropShape::Phone, false, std::nullopt);
    ASSERT_TRUE(settle(1));
    model->crop({wide}, CropShape::Square, true, std::nullopt);
    ASSERT_TRUE(settle(2));
    // 320x180 is 16:9 already. A crop with nothing to do, like the one of a missing file below,
    // still lists a job that carries the reason, so the count goes on rising.
    model->crop({wide}, CropShape::Wide, false, std::nullopt);
    ASSERT_TRUE(settle(3));
    model->crop({work.file("missing.mp4")}, CropShape::Wide, false, std::nullopt);
    ASSERT_TRUE(settle(4));
    const auto jobs = model->jobs();
    EXPECT_EQ(jobs.at(0).label, QStringLiteral("Crop 9:16 · cut"));
    EXPECT_EQ(probe(work.file("wide (portrait).mp4")).size, QSize(100, 180));
    EXPECT_EQ(jobs.at(1).label, QStringLiteral("Crop 1:1 · add space"));
    EXPECT_EQ(probe(work.file("wide (square).mp4")).size, QSize(320, 320));
    EXPECT_EQ(jobs.at(2).state.text, QStringLiteral("Already Wide — nothing to crop."));
    EXPECT_EQ(jobs.at(3).state.text, QStringLiteral("Couldn't read this file's picture size — is ffprobe installed?"));
    EXPECT_EQ(jobs.at(3).label, QStringLiteral("Edit"));
}

TEST_F(ConvertExportTest, LosslessTurnShowsLikeTheReencodedTurn)
{
    const QString wide = copy("wide.mp4");
    bool queued = false;
    model->rotate({wide}, EditRotation::Left, [&] { queued = true; });
    ASSERT_TRUE(test::waitFor([&] { return queued; }));
    ASSERT_TRUE(settle(1));
    expectAllDone();
    const ConvertJob turn = model->jobs().first();
    EXPECT_EQ(turn.label, QStringLiteral("Turn left · saved as a rotated copy"));
    EXPECT_EQ(turn.output, work.file("wide (rotated).mp4"));
    ASSERT_TRUE(turn.fallbackArguments);
    EXPECT_TRUE(turn.arguments.contains("-c")); // written without re-encoding

    ASSERT_TRUE(test::makeMedia({"-i", wide, "-vf", "transpose=cclock", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                 work.file("reference.mp4")}));
    const QImage lossless = firstFrame(turn.output);
    const QImage reference = firstFrame(work.file("reference.mp4"));
    EXPECT_EQ(lossless.size(), QSize(180, 320));
    // A turn the wrong way would give 180x320 as well, so the size proves little; the pixels tell
    // left from right. Compression alone makes small differences, hence a limit and not zero.
    EXPECT_LT(difference(lossless, reference), 12.0);

    // A picture-less file has no lossless list; its re-encode fails with ffmpeg's text.
    const QString tone = copy("tone.mp3");
    model->rotate({tone}, EditRotation::Right);
    ASSERT_TRUE(settle(2));
    const ConvertJob sound = model->jobs().last();
    EXPECT_FALSE(sound.fallbackArguments);
    EXPECT_TRUE(sound.state.is(Kind::Failed));
    EXPECT_FALSE(sound.state.text.isEmpty());
    EXPECT_FALSE(QFile::exists(sound.output));
}

TEST_F(ConvertExportTest, CropThenTurnReadsTheCropsOutput)
{
    const QString wide = copy("wide.mp4");
    model->crop({wide}, CropShape::Phone, false, EditRotation::Right);
    // One call lists two jobs, and the second depends on the first having finished, since it reads
    // the file the first writes.
    ASSERT_TRUE(settle(2));
    expectAllDone();
    const auto jobs = model->jobs();
    EXPECT_EQ(jobs.at(1).source, work.file("wide (portrait).mp4"));
    EXPECT_EQ(jobs.at(1).output, work.file("wide (portrait) (rotated).mp4"));
    EXPECT_EQ(firstFrame(jobs.at(1).output).size(), QSize(180, 100));
}

TEST_F(ConvertExportTest, ExactSplitWritesMp4Parts)
{
    const QString wide = copy("wide.mp4");
    // One cut at 1.0 makes two parts, so each split adds two jobs: 2 in total after the video, 4
    // after the sound.
    model->splitClip(wide, {1.0}, true);
    ASSERT_TRUE(settle(2));
    const QString tone = copy("tone.mp3");
    model->splitClip(tone, {1.0}, true);
    ASSERT_TRUE(settle(4));
    expectAllDone();
    const auto jobs = model->jobs();
    EXPECT_EQ(jobs.at(0).label, QStringLiteral("Part 1 of 2 · 0:00–0:01 (exact)"));
    EXPECT_EQ(jobs.at(1).output, work.file("wide part 2.mp4"));
    EXPECT_NEAR(probe(jobs.at(1).output).duration, 1.0, 0.2);
    EXPECT_EQ(probe(jobs.at(1).output).streams, (QStringList{"video:h264", "audio:aac"}));
    // An exact split writes MP4 whatever the source, so even an MP3 yields .mp4 parts with AAC
    // sound.
    EXPECT_EQ(jobs.at(2).output, work.file("tone part 1.mp4"));
    EXPECT_EQ(probe(jobs.at(3).output).streams, QStringList{"audio:aac"});
}

TEST_F(ConvertExportTest, JoinsClipsWithASilentClipUnderMusic)
{
    const QStringList clips{copy("wide.mp4"), copy("silent.mp4")};
    VideoEditOptions options;
    options.resolution = EditResolution::P720;
    options.soundtrack.mode = Soundtrack::Mode::Mix;
    options.soundtrack.music = media->file("music.m4a");
    // Index 0 is wide.mp4. The other clip has no sound, so the music is what remains to be heard.
    options.soundtrack.mutedClips = {0};
    model->joinClips(clips, options);
    ASSERT_TRUE(settle(1));
    expectAllDone();
    const ConvertJob job = model->jobs().first();
    EXPECT_EQ(job.label, QStringLiteral("Join 2 clips · MP4 · H.264 · 720p · music mix · 1 muted"));
    EXPECT_EQ(job.output, work.file("wide (joined).mp4"));
    const Probed joined = probe(job.output);
    EXPECT_EQ(joined.streams, (QStringList{"video:h264", "audio:aac"}));
    // 2 + 2 seconds; neither the 3 seconds of music nor the clip without sound may shorten it.
    EXPECT_NEAR(joined.duration, 4.0, 0.3);
    EXPECT_EQ(joined.size, QSize(1280, 720));

    model->joinClips({clips.first(), work.file("gone.mp4"), clips.last()}, options);
    // A clip that cannot be read fails the whole join as a single job; it is not quietly left out.
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(model->jobs().last().state, ConvertJob::State::failed("Couldn't read every clip — is ffprobe installed?"));
}

TEST_F(ConvertExportTest, ChosenLanguagesApplyPerFile)
{
    const QStringList files{copy("wide.mp4"), copy("two languages.mp4")};
    model->exportEdit(files, VideoEditOptions());
    // The export holds back until the languages are chosen: the empty job list further down shows
    // that nothing is queued before confirmLanguageChoice().
    ASSERT_TRUE(test::waitFor([&] { return model->pendingLanguageChoice().has_value(); }));
    auto choice = *model->pendingLanguageChoice();
    // The number is the position among the sound streams, counted from 0; the video stream in
    // front of them does not count.
    EXPECT_EQ(choice.tracks, (QList<std::pair<int, QString>>{{0, "English"}, {1, "German"}}));
    EXPECT_FALSE(choice.joinIsVideo.has_value());
    EXPECT_TRUE(model->jobs().isEmpty());
    // choice is a copy, so the selection has to be handed back with setPendingLanguageChoice()
    // before it is confirmed.
    choice.selected = {1};
    model->setPendingLanguageChoice(choice);
    model->confirmLanguageChoice();
    ASSERT_TRUE(settle(2));
    expectAllDone();
    // Track 1 is missing from wide.mp4, so that file falls back to 0:a?, which maps whatever sound
    // it has and accepts none.
    EXPECT_TRUE(model->jobs().at(0).arguments.contains("0:a?")); // it has no second stream
    EXPECT_TRUE(model->jobs().at(1).arguments.contains("0:a:1"));
    EXPECT_EQ(probe(model->jobs().at(1).output).streams, (QStringList{"video:h264", "audio:aac"}));
}

// The editor's runs over a crafted "holiday.mkv" that is really a playlist naming a video
// outside the folder, and over music that is really a list: nothing is written.
TEST_F(ConvertExportTest, ListsNamedLikeMediaExportNothing)
{
    const QString secret = media->file("secret.ts");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=1", "-f", "lavfi", "-i",
                                 "sine=frequency=1000:duration=1", "-c:v", "libx264", "-c:a", "aac", "-shortest", secret}));
    const QString holiday = work.write("holiday.mkv", test::hlsListNaming(secret));
    const QString music = work.write("music.m4a", test::ffconcatListNaming(secret));
    const QString wide = copy("wide.mp4");

    model->exportEdit({holiday}, VideoEditOptions());
    ASSERT_TRUE(settle(1));
    VideoEditOptions mixed;
    mixed.soundtrack.mode = Soundtrack::Mode::Mix;
    mixed.soundtrack.music = music;
    model->exportEdit({wide}, mixed);
    ASSERT_TRUE(settle(2));
    model->crop({holiday}, CropShape::Square, false, std::nullopt);
    model->splitClip(holiday, {0.5}, false);
    ASSERT_TRUE(test::waitFor([&] { return model->jobs().size() >= 3; }));
    ASSERT_TRUE(settle(3));

    for (const ConvertJob& job : model->jobs())
        EXPECT_TRUE(job.state.is(Kind::Failed)) << job.label.toStdString() << ": " << job.state.text.toStdString();
    // The video is genuine here; the music alone gets the job refused, with MediaInputGuard's own
    // text and not an ffmpeg error.
    EXPECT_EQ(model->jobs().at(1).state, ConvertJob::State::failed(MediaInputGuard::refusedText()));
    // Hidden files are listed too, so a leftover temporary file would show. The names come sorted,
    // which the expected order relies on.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"holiday.mkv", "music.m4a", "wide.mp4"}));
}
