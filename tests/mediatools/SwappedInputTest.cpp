// A racing program relinks an input's name between a real file and a FIFO every millisecond
// while the tools are run on it. Each ffmpeg run, ffprobe read and join reads the file that
// was checked, through the descriptor the check opened, or is refused; none waits on the FIFO.
#include "mediatools/MediaInputGuard.h"

#include "mediatools/TagReader.h"
#include "support/SwappedName.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>

namespace varnel {
namespace {

// Gives each test a folder, the paths of both tools and a one-second clip with H.264 video and
// FLAC audio. The tests recognise the checked file by these properties: a length near 1.0 and the
// codecs h264 and flac.
class SwappedInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        ffprobe = QStandardPaths::findExecutable("ffprobe");
        // Skipping in the set-up keeps the test body from running, so a machine without the tools
        // reports a skip and not a failure.
        if (ffmpeg.isEmpty() || ffprobe.isEmpty())
            GTEST_SKIP() << "no ffmpeg";
        clip = dir.file("clip.mkv");
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "color=c=blue:s=64x48:r=10:d=1", "-f", "lavfi", "-i",
                                     "sine=duration=1", "-c:v", "libx264", "-c:a", "flac", "-shortest", clip}));
    }

    // The length of a media file, or -1.
    double durationOf(const QString& path)
    {
        // The writer options drop the section wrapper and the key, which leaves a bare number such
        // as "1.000000" and a line break for the conversion below.
        const std::optional<QByteArray> output = ToolProcess::captureBlocking(
            ffprobe, {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path});
        // Stays false when ffprobe gave no output or something that isn't a number; both end as
        // -1, which no expected length comes near.
        bool ok = false;
        const double seconds = output ? output->trimmed().toDouble(&ok) : -1;
        return ok ? seconds : -1;
    }

    test::TempDir dir;
    QString ffmpeg;
    QString ffprobe;
    QString clip;
};

TEST_F(SwappedInputTest, RunsConvertTheCheckedFileOrAreRefused)
{
    test::SwappedName swapped(dir.file("film.mkv"), clip);
    ASSERT_TRUE(swapped.isValid());
    int converted = 0;
    // Which file the name stands for at the moment of the check is a matter of timing. Several
    // attempts give both outcomes a chance, and either one is accepted.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Each attempt writes to its own name, so a file left by an earlier attempt can't pass as
        // the result of this one.
        const QString out = dir.file(QStringLiteral("out-%1.mkv").arg(attempt));
        const QStringList arguments{"-y", "-nostdin", "-i", swapped.name(), "-c", "copy", out};
        // A short job (the decoder, the tag writer) and a conversion (FFmpegRunner) each.
        const ToolProcess::RunResult run =
            swapped.watched([&] { return MediaInputGuard::runBlocking(ffmpeg, arguments, {ToolJobBounds::kWholeFileTimeLimit, {}}); });
        ASSERT_FALSE(swapped.rescued()) << "ffmpeg waited on the FIFO";
        if (run.succeeded) {
            ++converted;
            // A length of about one second shows that the output holds the whole clip, not just
            // that ffmpeg ended without an error.
            EXPECT_NEAR(durationOf(out), 1.0, 0.1);
        } else {
            // The guard's own refusal is the only failure accepted. An error from ffmpeg itself
            // would have another text and fail here.
            EXPECT_EQ(run.failureText, MediaInputGuard::refusedText());
        }

        std::optional<FFmpegRunner::Outcome> outcome;
        const QString converting = dir.file(QStringLiteral("converted-%1.mkv").arg(attempt));
        // runFFmpeg reports through a callback, so the wait is done inside the watched call;
        // otherwise the watch would end while ffmpeg was still running.
        swapped.watched([&] {
            MediaInputGuard::runFFmpeg(ffmpeg, {"-y", "-nostdin", "-i", swapped.name(), "-c", "copy", converting}, 1, {},
                                       [&](const FFmpegRunner::Outcome& o) { outcome = o; }, {}, nullptr, ffprobe);
            return test::waitFor([&] { return outcome.has_value(); });
        });
        ASSERT_FALSE(swapped.rescued()) << "ffmpeg waited on the FIFO";
        // Separates a conversion that never reported from one that was refused, and makes the
        // accesses below valid.
        ASSERT_TRUE(outcome.has_value());
        if (outcome->succeeded()) {
            EXPECT_NEAR(durationOf(converting), 1.0, 0.1);
        } else {
            EXPECT_EQ(outcome->failureText, MediaInputGuard::refusedText());
        }
    }
    // The count is recorded but not asserted, since it depends on how the race went. A count of 0
    // would mean that only refusals were seen.
    RecordProperty("converted", converted);
    std::cout << "converted " << converted << " of 8\n";
}

TEST_F(SwappedInputTest, ProbesReadTheCheckedFileOrGiveNothing)
{
    test::SwappedName swapped(dir.file("film.mkv"), clip);
    ASSERT_TRUE(swapped.isValid());
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::optional<TrackMetadata> tags = swapped.watched([&] { return TagReader::readBlocking(swapped.name(), ffprobe); });
        ASSERT_FALSE(swapped.rescued()) << "ffprobe waited on the FIFO";
        // No value is a valid answer when the check met the FIFO. A value must describe the clip.
        if (tags) {
            EXPECT_NEAR(tags->durationSeconds, 1.0, 0.1);
        }

        const std::optional<QString> format =
            swapped.watched([&] { return MediaInputGuard::formatBlocking(ffprobe, swapped.name()); });
        ASSERT_FALSE(swapped.rescued()) << "ffprobe waited on the FIFO";
        if (format) {
            EXPECT_EQ(*format, QStringLiteral("matroska"));
        }

        const std::optional<QByteArray> streams = swapped.watched([&] {
            return MediaInputGuard::captureBlocking(ffprobe, {"-v", "error", "-show_entries", "stream=codec_name", "-of",
                                                              "csv=p=0", swapped.name()});
        });
        ASSERT_FALSE(swapped.rescued()) << "ffprobe waited on the FIFO";
        if (streams) {
            // One codec name per line in stream order: the clip's first input is the picture and
            // its second the tone, so h264 comes before flac.
            EXPECT_EQ(*streams, QByteArray("h264\nflac\n"));
        }
    }
}

// A join's list names files by path: each of them is checked and read by descriptor too, with
// the demuxer its probe found.
TEST_F(SwappedInputTest, AJoinReadsTheCheckedFilesItsListNames)
{
    // The apostrophe in the name is deliberate: it makes the list depend on correct quoting as
    // well as on the checked file.
    test::SwappedName swapped(dir.file("part's one.mkv"), clip);
    ASSERT_TRUE(swapped.isValid());
    QString escaped = swapped.name();
    // Nothing can be escaped inside single quotes in a concat list, so each apostrophe closes the
    // quote, adds an escaped one and opens it again: part's becomes part'\''s.
    escaped.replace("'", "'\\''");
    // Only the second entry is being swapped; the first names the clip directly and stays the same
    // throughout.
    const QString list = dir.write("join.txt", QFile::encodeName("file '" + clip + "'\nfile '" + escaped + "'\n"));
    int joined = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString out = dir.file(QStringLiteral("joined-%1.mkv").arg(attempt));
        // The list holds absolute paths, which the concat demuxer rejects unless its safe option
        // is 0.
        const QStringList arguments{"-y", "-nostdin", "-f", "concat", "-safe", "0", "-i", list, "-c", "copy", out};
        const ToolProcess::RunResult run = swapped.watched([&] { return MediaInputGuard::runBlocking(ffmpeg, arguments); });
        ASSERT_FALSE(swapped.rescued()) << "ffmpeg waited on the FIFO";
        if (run.succeeded) {
            ++joined;
            // Two one-second parts make about 2.0 s. A join that dropped the swapped part would
            // come out near 1.0.
            EXPECT_NEAR(durationOf(out), 2.0, 0.15);
        } else {
            EXPECT_EQ(run.failureText, MediaInputGuard::refusedText());
        }
    }
    RecordProperty("joined", joined);
    std::cout << "joined " << joined << " of 8\n";

    // The list ffmpeg reads is the checked one, in memory; the files it names are descriptors.
    const QString steady = dir.write("steady.txt", QFile::encodeName("file '" + clip + "'\nfile '" + clip + "'\n"));
    const std::optional<MediaInputGuard::Checked> checked =
        MediaInputGuard::pinnedBlocking(ffprobe, {"-f", "concat", "-safe", "0", "-i", steady, "out.mkv"});
    ASSERT_TRUE(checked);
    // Three inputs are the list itself and its two entries. Both entries name the same clip, so a
    // repeated file is counted once per mention.
    EXPECT_EQ(checked->inputs.size(), 3);
    EXPECT_FALSE(checked->arguments.contains(steady));
}

// A list naming a playlist, a FIFO or a missing file, or holding any other line, is refused
// before ffmpeg starts.
TEST_F(SwappedInputTest, AJoinListNamingAnythingButMediaIsRefused)
{
    // The playlist carries a media suffix and points at a real clip, so neither its name nor a
    // missing target can be what gets it refused.
    const QString playlist = dir.write("holiday.mkv", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n"
                                                          + QFile::encodeName(clip) + "\n#EXT-X-ENDLIST\n");
    const QString fifo = dir.file("pipe.mkv");
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A valid first entry means that the second file or the added line is what causes the refusal.
    // The last list in the array is empty and must be refused as well.
    const QByteArray first = "file '" + QFile::encodeName(clip) + "'\n";
    const QByteArray lists[] = {
        first + "file '" + QFile::encodeName(playlist) + "'\n",
        first + "file '" + QFile::encodeName(fifo) + "'\n",
        first + "file '" + QFile::encodeName(dir.file("gone.mkv")) + "'\n",
        first + "file '" + QFile::encodeName(clip) + "'\nduration 0.5\n",
        first + "file 'subtitles.srt' # a comment\n",
        {},
    };
    for (const QByteArray& text : lists) {
        // Adds the list's text to a failure message, since all lists share one expectation and one
        // file name.
        SCOPED_TRACE(text.toStdString());
        const QString list = dir.write("join.txt", text);
        EXPECT_FALSE(MediaInputGuard::pinnedBlocking(ffprobe, {"-f", "concat", "-safe", "0", "-i", list, "out.mkv"}));
    }
}

} // namespace
} // namespace varnel
