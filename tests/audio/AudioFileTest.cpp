/*
 * Checks the audio file reader against files made on the spot with known content. One group opens
 * a one-second tone in several formats, reads it through in pieces and seeks back into it; another
 * reads single frames of a WAV whose samples encode their own frame number. The rest covers files
 * that cannot be opened and names that change while they are being opened. The parameterised
 * groups share a pattern: a case struct gives the file name and encoder arguments or content, and
 * the test builds the file in its own temporary directory.
 */
#include "AudioTestSupport.h"

#include "platform/audio/AudioFile.h"

#include "support/SwappedName.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace varnel;

namespace {

struct FormatCase {
    const char* fileName;
    QStringList codec;
    // Used as the tolerance in frames. Zero demands the exact length, while 1200 accepts 42900 to
    // 45300 frames for one second at 44100 Hz.
    long long lengthSlackFrames; // encoder padding of lossy formats
};

class AudioFileFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AudioFileFormatTest, OpensReportsFormatAndStreamsEveryFrame)
{
    const FormatCase& c = GetParam();
    test::TempDir dir;
    const QString path = test::makeAudio(dir.path(), c.fileName, "sine=frequency=441", 1.0, c.codec);

    audio::AudioError error;
    std::unique_ptr<audio::AudioFile> file = audio::AudioFile::open(path, &error);
    ASSERT_TRUE(file) << error.message.toStdString();
    EXPECT_EQ(file->processingFormat().sampleRate, 44100.0);
    EXPECT_EQ(file->processingFormat().channelCount, 2);
    EXPECT_NEAR(static_cast<double>(file->lengthFrames()), 44100.0, static_cast<double>(c.lengthSlackFrames));

    // Read in small pieces; the total matches the reported length and the tone is there.
    std::vector<float> all;
    // Samples are interleaved stereo floats, so a buffer for 1000 frames holds 2000 values.
    std::vector<float> piece(1000 * 2);
    for (;;) {
        // The result counts frames, not samples, and 0 marks the end of the file. A read may
        // return fewer frames than asked, so only got * 2 values are appended.
        const std::int64_t got = file->readFrames(piece.data(), 1000);
        if (got == 0)
            break;
        all.insert(all.end(), piece.begin(), piece.begin() + got * 2);
    }
    EXPECT_NEAR(static_cast<double>(all.size() / 2), static_cast<double>(file->lengthFrames()), static_cast<double>(c.lengthSlackFrames));
    // The checks below index up to frame 20500, so a short decode must stop the test here before
    // it reads past the vector.
    ASSERT_GT(all.size(), 30000u * 2);
    // Starts 10000 frames in, away from any padding or start-up at the beginning of the file.
    const float* middle = all.data() + 10000 * 2;
    // ffmpeg's sine is 1/8 of full scale, spread over two channels at -3 dB each.
    EXPECT_NEAR(test::rmsDb(middle, 8820), 20 * std::log10(0.125 / 2.0), 1.0);
    // 8820 frames are 0.2 s, about 88 periods of a 441 Hz tone.
    EXPECT_NEAR(test::zeroCrossingFrequency(middle, 8820, 44100.0), 441.0, 2.0);

    // Reading again from a frame gives the same samples as the first pass did there.
    const std::int64_t at = 20000;
    // Seeks backwards, since the loop above has already read to the end.
    ASSERT_TRUE(file->seekToFrame(at));
    std::vector<float> again(500 * 2);
    ASSERT_EQ(file->readFrames(again.data(), 500), 500);
    double worst = 0.0;
    // The first pass is indexed from sample 20000 * 2, so again[0] is compared with all[40000],
    // the left channel of the same frame.
    for (std::size_t i = 0; i < again.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(again[i] - all[static_cast<std::size_t>(at) * 2 + i])));
    EXPECT_LT(worst, 0.01) << "a seek landed on a different frame";
}

// Test names may hold only letters, digits and underscores, so the dot in the file name is
// replaced: tone.wav becomes tone_wav.
INSTANTIATE_TEST_SUITE_P(
    Formats, AudioFileFormatTest,
    ::testing::Values(FormatCase{"tone.wav", {"-c:a", "pcm_s16le"}, 0}, FormatCase{"tone.aiff", {"-c:a", "pcm_s16be"}, 0},
                      FormatCase{"tone.caf", {"-c:a", "pcm_s16le"}, 0}, FormatCase{"tone.flac", {"-c:a", "flac"}, 0},
                      FormatCase{"tone.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, 1200},
                      FormatCase{"tone.ogg", {"-c:a", "libvorbis"}, 0},
                      FormatCase{"tone.m4a", {"-c:a", "aac", "-b:a", "192k"}, 2100},
                      FormatCase{"tone.m4b", {"-c:a", "aac", "-b:a", "192k", "-f", "ipod"}, 2100},
                      FormatCase{"tone.aac", {"-c:a", "aac", "-b:a", "192k"}, 2100}),
    [](const auto& info) { return QString(info.param.fileName).replace('.', '_').toStdString(); });

// Each sample carries its frame number, so a seek that is off by a single frame shows up as a
// wrong number.
TEST(AudioFileTest, FrameSeeksAreExactInLosslessFiles)
{
    test::TempDir dir;
    const QString path = test::makeFrameIndexWav(dir.path(), 3.0);
    std::unique_ptr<audio::AudioFile> file = audio::AudioFile::open(path);
    ASSERT_TRUE(file);
    // Covers the first two frames, one in the middle and the last one: 3 s at 44100 Hz is 132300
    // frames, so the last index is 132299.
    for (const std::int64_t frame : {std::int64_t{0}, std::int64_t{1}, std::int64_t{54441}, std::int64_t{132299}}) {
        ASSERT_TRUE(file->seekToFrame(frame));
        float sample[2];
        ASSERT_EQ(file->readFrames(sample, 1), 1);
        // The encoded number wraps at 65536, so frame 132299 is expected to read back as 1227.
        EXPECT_EQ(test::frameIndexOf(sample[0]), frame % 65536);
    }
    // The position just past the last frame is a valid seek target; the read after it reports the
    // end with 0 frames.
    ASSERT_TRUE(file->seekToFrame(file->lengthFrames()));
    float sample[2];
    EXPECT_EQ(file->readFrames(sample, 1), 0);
}

struct BadFileCase {
    const char* fileName;
    QByteArray content; // empty: the file is not created
};

class AudioFileErrorTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(AudioFileErrorTest, FailsWithAMessageNamingTheFile)
{
    test::TempDir dir;
    // file() is used for the case without content because it gives a path without creating
    // anything, while write() puts the bytes on disk first.
    const QString path = GetParam().content.isEmpty() ? dir.file(GetParam().fileName) : dir.write(GetParam().fileName, GetParam().content);
    audio::AudioError error;
    EXPECT_EQ(audio::AudioFile::open(path, &error), nullptr);
    // The message is checked for the file name only, so its other wording can change without
    // breaking this test.
    EXPECT_TRUE(error.message.contains(GetParam().fileName)) << error.message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, AudioFileErrorTest,
                         ::testing::Values(BadFileCase{"missing.flac", {}}, BadFileCase{"notes.wav", "not audio at all"},
                                           BadFileCase{"notes.mp3", QByteArray(4096, 'x')},
                                           BadFileCase{"notes.m4a", "plain text, not a movie"}),
                         [](const auto& info) { return QString(info.param.fileName).replace('.', '_').toStdString(); });

// A racing program relinks the name between a real file and a FIFO while it is opened: each
// open reads the file it checked, whole, or refuses with a message; none waits on the FIFO.
class AudioFileSwapTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AudioFileSwapTest, ANameSwappedForAFifoGivesTheCheckedFileOrARefusal)
{
    const FormatCase& c = GetParam();
    test::TempDir dir;
    // The real file has its own name, real-song.mp3 for song.mp3, because the plain name is the
    // one being swapped.
    const QString real = test::makeAudio(dir.path(), QStringLiteral("real-") + c.fileName, "sine=frequency=441", 0.2,
                                         c.codec);
    test::SwappedName swapped(dir.file(c.fileName), real);
    ASSERT_TRUE(swapped.isValid());
    int opened = 0;
    for (int attempt = 0; attempt < 30; ++attempt) {
        // A fresh error for each attempt, so a message left from an earlier refusal cannot satisfy
        // the check below.
        audio::AudioError error;
        const std::unique_ptr<audio::AudioFile> file =
            swapped.watched([&] { return audio::AudioFile::open(swapped.name(), &error); });
        // Checked before the result: an open that had to be rescued from the FIFO fails the test
        // whether or not it gave a file.
        ASSERT_FALSE(swapped.rescued()) << "an open waited on the FIFO";
        // A refusal is a valid outcome of the race as long as its message names the file.
        if (!file) {
            EXPECT_TRUE(error.message.contains(c.fileName)) << error.message.toStdString();
            continue;
        }
        ++opened;
        // An opened file must have the whole length of the real one: 0.2 s at 44100 Hz is 8820
        // frames.
        EXPECT_NEAR(static_cast<double>(file->lengthFrames()), 8820.0, static_cast<double>(c.lengthSlackFrames));
    }
    // How many attempts open the file depends on timing, so the number is recorded with the test
    // result and not asserted.
    RecordProperty("opened", opened);
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioFileSwapTest,
                         ::testing::Values(FormatCase{"song.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, 1200},
                                           FormatCase{"song.flac", {"-c:a", "flac"}, 0},
                                           FormatCase{"song.wav", {"-c:a", "pcm_s16le"}, 0},
                                           FormatCase{"song.m4a", {"-c:a", "aac", "-b:a", "192k"}, 2100}),
                         [](const auto& info) { return QString(info.param.fileName).replace('.', '_').toStdString(); });

} // namespace
