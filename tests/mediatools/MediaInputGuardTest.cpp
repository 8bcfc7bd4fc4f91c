// The input guard with the real tools, over generated media and crafted files: a
// "holiday.mkv" that is really an HLS playlist, and a "party.mkv" that is really an ffconcat
// list, each naming a video outside its folder; and movies whose media are elsewhere.
#include "mediatools/MediaInputGuard.h"

#include "mediatools/KeyframeReader.h"
#include "mediatools/OutputCheck.h"
#include "mediatools/StallLimit.h"
#include "mediatools/StreamProbe.h"
#include "mediatools/TagReader.h"
#include "platform/media/MovieReferences.h"
#include "support/MovieFixtures.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace varnel {
namespace {

// A checked list as names: each descriptor the guard handed over written as the path of the
// file (among `files`) it is, so a list can be compared with the one it was made from. Empty
// when the guard refused the list.
QStringList asNames(const std::optional<MediaInputGuard::Checked>& checked, const QStringList& files)
{
    if (!checked)
        return {};
    QStringList arguments = checked->arguments;
    for (const OpenedFilePtr& input : checked->inputs) {
        struct stat opened {};
        if (::fstat(input->descriptor(), &opened) != 0)
            return {};
        const qsizetype at = arguments.indexOf(input->path());
        for (const QString& file : files) {
            struct stat named {};
            if (at >= 0 && ::stat(QFile::encodeName(file).constData(), &named) == 0 && named.st_dev == opened.st_dev
                && named.st_ino == opened.st_ino)
                arguments[at] = file;
        }
    }
    return arguments;
}

TEST(MediaInputGuardFormat, ListFormatsAreRefusedAndADemuxerIsNamedOnce)
{
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {"matroska,webm\n", QString("matroska")},
        {"mov,mp4,m4a,3gp,3g2,mj2\n", QString("mov")},
        {"flac", QString("flac")},
        {"hls\n", std::nullopt},
        {"applehttp\n", std::nullopt},
        {"concat\n", std::nullopt},
        {"dash\n", std::nullopt},
        {"sdp\n", std::nullopt},
        {"image2\n", std::nullopt},
        {"vobsub\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, format] : cases)
        EXPECT_EQ(MediaInputGuard::inputFormat(output), format) << output.toStdString();
}

class MediaInputGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        ffprobe = QStandardPaths::findExecutable("ffprobe");
        if (ffmpeg.isEmpty() || ffprobe.isEmpty())
            GTEST_SKIP() << "no ffmpeg";
        clip = dir.file("media/clip.mkv");
        secret = dir.file("outside/secret.ts");
        dir.write("media/.keep", {});
        dir.write("outside/.keep", {});
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "color=c=blue:s=64x48:r=10:d=1", "-c:v", "libx264", clip}));
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=2", "-f", "lavfi", "-i",
                                     "sine=frequency=1000:duration=2", "-c:v", "libx264", "-g", "5", "-c:a", "aac",
                                     "-shortest", secret}));
        holiday = dir.write("media/holiday.mkv", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n"
                                                     + QFile::encodeName(secret) + "\n#EXT-X-ENDLIST\n");
        party = dir.write("media/party.mkv", "ffconcat version 1.0\nfile '" + QFile::encodeName(secret) + "'\n");
    }

    test::TempDir dir;
    QString ffmpeg;
    QString ffprobe;
    QString clip;
    QString secret;
    QString holiday;
    QString party;
};

TEST_F(MediaInputGuardTest, EveryInputWithoutAFormatOfItsOwnIsPinned)
{
    const QString out = dir.file("out.mkv");
    const auto checked = MediaInputGuard::pinnedBlocking(
        ffprobe, {"-y", "-nostdin", "-ss", "1", "-i", clip, "-f", "lavfi", "-i", "anullsrc", "-i", clip, out});
    ASSERT_TRUE(checked);
    EXPECT_EQ(asNames(checked, {clip}),
              QStringList({"-y", "-nostdin", "-ss", "1", "-f", "matroska", "-i", clip, "-f", "lavfi", "-i", "anullsrc",
                           "-f", "matroska", "-i", clip, out}));
    // Each file input is read through the descriptor it was checked on, never by its name.
    EXPECT_EQ(checked->inputs.size(), 2);
    EXPECT_FALSE(checked->arguments.contains(clip));
    EXPECT_EQ(asNames(MediaInputGuard::localProbe({"-v", "quiet", clip}), {clip}),
              QStringList({"-v", "quiet"}) + MediaInputGuard::localInputOptions() + QStringList{clip});
}

TEST_F(MediaInputGuardTest, ListsAndUnreadableFilesAreRefused)
{
    const QString empty = dir.write("media/empty.mkv", {});
    for (const QString& source : {holiday, party, empty, dir.file("media/gone.mkv")}) {
        EXPECT_FALSE(MediaInputGuard::pinnedBlocking(ffprobe, {"-y", "-nostdin", "-i", clip, "-i", source, "out.mkv"}))
            << source.toStdString();
        EXPECT_EQ(MediaInputGuard::capture(ffprobe, {"-v", "quiet", "-show_entries", "format=format_name", source},
                                           ToolPriority::userInitiated)
                      .result(),
                  std::nullopt)
            << source.toStdString();
    }
}

// A file the caller opened and names by its descriptor is checked and read as any other.
TEST_F(MediaInputGuardTest, AnOpenedFileIsReadThroughItsDescriptor)
{
    const int descriptor = ::open(QFile::encodeName(clip).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    const auto opened = std::make_shared<OpenedFile>(descriptor);
    EXPECT_EQ(opened->path(), "/dev/fd/" + QString::number(descriptor));
    EXPECT_EQ(MediaInputGuard::formatBlocking(ffprobe, opened->path()), QString("matroska"));
    EXPECT_EQ(asNames(MediaInputGuard::pinnedBlocking(ffprobe, {"-i", opened->path(), "out.mkv"}), {clip}),
              QStringList({"-f", "matroska", "-i", clip, "out.mkv"}));
}

// The demuxer found for a file is kept while the file stays as it was: a run that follows a
// probe of it, the guard's own or the library's tag read, probes no more; a file whose
// modification time or size changed is probed again.
TEST_F(MediaInputGuardTest, AnUnchangedFileIsProbedOnce)
{
    const QString probes = dir.file("probes");
    const QString counting = test::writeScript(dir.path(), "ffprobe",
                                               QStringLiteral("echo probe >> '%1'\nexec '%2' \"$@\"\n").arg(probes, ffprobe));
    const auto probeCount = [&] { return test::readFile(probes).count('\n'); };
    const QString film = dir.file("media/film.mkv");
    ASSERT_TRUE(QFile::copy(clip, film));
    const QStringList run{"-y", "-nostdin", "-i", film, "-c", "copy", dir.file("out.mkv")};
    const QStringList pinned{"-y", "-nostdin", "-f", "matroska", "-i", film, "-c", "copy", dir.file("out.mkv")};

    EXPECT_EQ(asNames(MediaInputGuard::pinnedBlocking(counting, run), {film}), pinned);
    EXPECT_EQ(probeCount(), 1);
    EXPECT_EQ(asNames(MediaInputGuard::pinnedBlocking(counting, run), {film}), pinned);
    EXPECT_EQ(MediaInputGuard::formatBlocking(counting, film), QString("matroska"));
    EXPECT_EQ(probeCount(), 1);

    // A new modification time, then a new size.
    const QDateTime modified = QFileInfo(film).lastModified();
    QFile file(film);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified.addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(asNames(MediaInputGuard::pinnedBlocking(counting, run), {film}), pinned);
    EXPECT_EQ(probeCount(), 2);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(16, '\0'));
    ASSERT_TRUE(file.setFileTime(modified.addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(asNames(MediaInputGuard::pinnedBlocking(counting, run), {film}), pinned);
    EXPECT_EQ(probeCount(), 3);

    // The library's tag read names the container as well: the run after it probes nothing.
    const QString song = dir.file("media/song.mkv");
    ASSERT_TRUE(QFile::copy(clip, song));
    ASSERT_TRUE(TagReader::readBlocking(song, counting).has_value());
    EXPECT_EQ(probeCount(), 4);
    EXPECT_EQ(asNames(MediaInputGuard::pinnedBlocking(counting, {"-i", song, "out.mkv"}), {song}),
              QStringList({"-f", "matroska", "-i", song, "out.mkv"}));
    EXPECT_EQ(probeCount(), 4);
}

// The runs and probes behind the guard: nothing of the named video is read into an output.
TEST_F(MediaInputGuardTest, RunsAndProbesOfAListReadNothingItNames)
{
    for (const QString& source : {holiday, party}) {
        SCOPED_TRACE(source.toStdString());
        const QString out = dir.file("out.mkv");
        const ToolProcess::RunResult run =
            MediaInputGuard::run(ffmpeg, {"-y", "-nostdin", "-i", source, "-c", "copy", out}).result();
        EXPECT_FALSE(run.succeeded);
        EXPECT_EQ(run.failureText, MediaInputGuard::refusedText());

        std::optional<FFmpegRunner::Outcome> outcome;
        MediaInputGuard::runFFmpeg(ffmpeg, {"-y", "-nostdin", "-i", source, "-c", "copy", out}, 0, {},
                                   [&](const FFmpegRunner::Outcome& o) { outcome = o; });
        ASSERT_TRUE(test::waitFor([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->status, FFmpegRunner::Outcome::Status::Failed);
        EXPECT_EQ(outcome->failureText, MediaInputGuard::refusedText());
        EXPECT_FALSE(QFile::exists(out));

        bool probed = false;
        std::optional<MediaStreams> streams = MediaStreams{};
        StreamProbe::streams(source, [&](std::optional<MediaStreams> s) {
            streams = s;
            probed = true;
        });
        QList<double> keyframes{-1};
        bool listed = false;
        KeyframeReader::read(source, [&](QList<double> k) {
            keyframes = k;
            listed = true;
        });
        ASSERT_TRUE(test::waitFor([&] { return probed && listed; }));
        EXPECT_EQ(streams, std::nullopt);
        EXPECT_TRUE(keyframes.isEmpty());
        EXPECT_EQ(TagReader::readBlocking(source, ffprobe), std::nullopt);
    }
    // The same runs and probes read a real file.
    bool probed = false;
    std::optional<MediaStreams> streams;
    StreamProbe::streams(clip, [&](std::optional<MediaStreams> s) {
        streams = s;
        probed = true;
    });
    ASSERT_TRUE(test::waitFor([&] { return probed; }));
    ASSERT_TRUE(streams.has_value());
    EXPECT_EQ(streams->videoCodec, QString("h264"));
    EXPECT_TRUE(MediaInputGuard::run(ffmpeg, {"-y", "-nostdin", "-i", clip, "-c", "copy", dir.file("copy.mkv")})
                    .result()
                    .succeeded);
}

// Movies whose media are in other files or at other addresses (a reference movie under a phone
// video's name, one whose header is compressed, movies whose samples are in another file, plain
// and compressed) are refused before any tool reads them, by every run, join and probe, in the
// GStreamer readers' words; a self-contained movie whose header is compressed is read whole.
TEST_F(MediaInputGuardTest, MoviesWhoseMediaAreElsewhereAreRefusedInPlainWords)
{
    const QString film = dir.file("media/film.mov");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
                                 "sine=duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", film}));
    const QByteArray movie = test::readFile(film);
    const QByteArray target = QFile::encodeName(secret);
    const QString refusal = QString::fromUtf8(media::movie_references::kReferenceRefused);
    const QString out = dir.file("out.mkv");
    const QStringList references{
        dir.write("media/trailer.3gp", test::movies::referenceMovie(target, "3gp4")),
        dir.write("media/compressed-trailer.mov", test::movies::compressedReferenceMovie(target)),
        dir.write("media/linked.mp4", test::movies::linkedMovie(movie, target)),
        dir.write("media/compressed-linked.mov", test::movies::compressedMovie(test::movies::linkedMovie(movie, target))),
    };
    for (const QString& source : references) {
        SCOPED_TRACE(source.toStdString());
        QString failure;
        EXPECT_FALSE(MediaInputGuard::pinnedBlocking(ffprobe, {"-y", "-nostdin", "-i", clip, "-i", source, out}, &failure));
        EXPECT_EQ(failure, refusal);
        const QString list = dir.write("media/join.txt", "file '" + QFile::encodeName(source) + "'\n");
        failure.clear();
        EXPECT_FALSE(MediaInputGuard::pinnedBlocking(ffprobe, {"-f", "concat", "-safe", "0", "-i", list, out}, &failure));
        EXPECT_EQ(failure, refusal);

        const ToolProcess::RunResult run =
            MediaInputGuard::run(ffmpeg, {"-y", "-nostdin", "-i", source, "-map", "0:v:0", "-c", "copy", out}).result();
        EXPECT_FALSE(run.succeeded);
        EXPECT_EQ(run.failureText, refusal);
        std::optional<FFmpegRunner::Outcome> outcome;
        MediaInputGuard::runFFmpeg(ffmpeg, {"-y", "-nostdin", "-i", source, "-map", "0:v:0", "-c", "copy", out}, 0, {},
                                   [&](const FFmpegRunner::Outcome& o) { outcome = o; });
        ASSERT_TRUE(test::waitFor([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome->status, FFmpegRunner::Outcome::Status::Failed);
        EXPECT_EQ(outcome->failureText, refusal);
        EXPECT_FALSE(QFile::exists(out));

        EXPECT_EQ(MediaInputGuard::formatBlocking(ffprobe, source), std::nullopt);
        EXPECT_EQ(MediaInputGuard::captureBlocking(ffprobe, {"-v", "quiet", "-show_entries", "format=format_name", source}),
                  std::nullopt);
        EXPECT_EQ(TagReader::readBlocking(source, ffprobe), std::nullopt);
    }

    const QString compressed = dir.write("media/compressed.mov", test::movies::compressedMovie(movie));
    EXPECT_EQ(MediaInputGuard::formatBlocking(ffprobe, compressed), QString("mov"));
    const ToolProcess::RunResult run =
        MediaInputGuard::run(ffmpeg, {"-y", "-nostdin", "-i", compressed, "-map", "0:v:0", "-map", "0:a:0", "-c", "copy", out})
            .result();
    ASSERT_TRUE(run.succeeded) << run.failureText.toStdString();
    bool probed = false;
    std::optional<MediaStreams> streams;
    StreamProbe::streams(out, [&](std::optional<MediaStreams> s) {
        streams = s;
        probed = true;
    });
    ASSERT_TRUE(test::waitFor([&] { return probed; }));
    ASSERT_TRUE(streams.has_value());
    EXPECT_EQ(streams->videoCodec, QString("mpeg4"));
    EXPECT_NEAR(OutputCheck::measureBlocking(ffprobe, out).value_or(OutputCheck::Measured{}).seconds, 1.0, 0.15);
}

// The check before a run is bounded by its progress, not by the clock: a probe that takes many
// times the stall limit while it keeps working (here one that prints an empty line every 100 ms
// before it names the demuxer) is waited for, and the run goes on.
TEST_F(MediaInputGuardTest, ACheckThatKeepsWorkingIsNotTakenForAStall)
{
    stall_limit::set(std::chrono::milliseconds(400));
    const auto limitBack = qScopeGuard([] { stall_limit::set(stall_limit::kDefault); });
    const QString slowProbe = test::writeScript(
        dir.path(), "slow-ffprobe", "i=0; while [ $i -lt 20 ]; do echo; sleep 0.1; i=$((i+1)); done; echo matroska,webm\n");
    std::optional<FFmpegRunner::Outcome> outcome;
    MediaInputGuard::runFFmpeg(ffmpeg, {"-y", "-nostdin", "-i", clip, "-f", "null", "-"}, 1, {},
                               [&](const FFmpegRunner::Outcome& o) { outcome = o; }, {}, nullptr, slowProbe);
    ASSERT_TRUE(test::waitFor([&] { return outcome.has_value(); }, 60000));
    EXPECT_TRUE(outcome->succeeded()) << outcome->failureText.toStdString();
    EXPECT_FALSE(outcome->stalled);
}

} // namespace
} // namespace varnel
