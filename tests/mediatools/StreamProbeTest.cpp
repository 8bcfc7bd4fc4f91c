/*
 * Drives two asynchronous media readers on files that the fixtures generate: one reports codecs,
 * languages and the copy or transcode choice, the other lists key frame times. The two helpers
 * turn each callback into a return value by waiting until it has run, so the tests read as
 * straight-line code. Text files and a missing path check that bad input still gets an answer, an
 * empty one.
 */
#include "mediatools/KeyframeReader.h"
#include "mediatools/StreamProbe.h"

#include "MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// The wait itself is an expectation, so a probe that never answers fails the test instead of
// passing as "no value".
std::optional<MediaStreams> probe(const QString& path)
{
    bool finished = false;
    std::optional<MediaStreams> result;
    StreamProbe::streams(path, [&](std::optional<MediaStreams> streams) {
        result = std::move(streams);
        finished = true;
    });
    EXPECT_TRUE(test::waitFor([&] { return finished; }));
    return result;
}

QList<double> keyframes(const QString& path)
{
    bool finished = false;
    QList<double> result;
    KeyframeReader::read(path, [&](QList<double> times) {
        result = std::move(times);
        finished = true;
    });
    EXPECT_TRUE(test::waitFor([&] { return finished; }));
    return result;
}

} // namespace

TEST(StreamProbeTest, ReadsTheStreamsOfRealFiles)
{
    test::TempDir dir;
    const QString mkv = test::makeMkvWithSubtitles(dir.path());
    const QString avi = test::makeMpeg4Avi(dir.path());
    const QString ogg = test::makeTaggedOgg(dir.path());
    // An empty path means there is no fixture to probe, so the test stops before the probes could
    // blame the reader for it.
    ASSERT_FALSE(mkv.isEmpty() || avi.isEmpty() || ogg.isEmpty());

    const auto mkvStreams = probe(mkv);
    ASSERT_TRUE(mkvStreams);
    EXPECT_EQ(mkvStreams->videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(mkvStreams->audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(mkvStreams->audioLanguages, QStringList{QStringLiteral("eng")});
    EXPECT_EQ(mkvStreams->videoAction(), VideoStreamAction::copy());

    const auto aviStreams = probe(avi);
    ASSERT_TRUE(aviStreams);
    EXPECT_EQ(aviStreams->videoAction(), VideoStreamAction::transcode());
    EXPECT_EQ(aviStreams->audioAction().first, AudioStreamAction::Copy); // mp3

    const auto oggStreams = probe(ogg);
    ASSERT_TRUE(oggStreams);
    EXPECT_EQ(oggStreams->videoAction(), VideoStreamAction::none());
    EXPECT_EQ(oggStreams->audioAction().first, AudioStreamAction::Transcode);
    EXPECT_EQ(oggStreams->audioChannels, 1);

    // Not media, and not there: no value.
    EXPECT_FALSE(probe(dir.write(QStringLiteral("notes.mkv"), "just text")));
    EXPECT_FALSE(probe(dir.file(QStringLiteral("missing.mkv"))));
}

TEST(KeyframeReaderTest, ListsTheKeyFramesOfARealVideo)
{
    test::TempDir dir;
    const QString mp4 = test::makeH264AacMp4(dir.path());
    ASSERT_FALSE(mp4.isEmpty());
    // Two seconds at 25 frames with a key frame every 25 frames.
    const QList<double> times = keyframes(mp4);
    // 2 s at 25 frames is 50 frames, with key frames at 0 and 25, hence 0.0 s and 1.0 s. The size
    // is asserted because both entries are indexed next.
    ASSERT_EQ(times.size(), 2);
    EXPECT_NEAR(times[0], 0.0, 0.1);
    EXPECT_NEAR(times[1], 1.0, 0.1);

    // A file without video and one that isn't media give the same empty list, so callers can't
    // tell them apart by it.
    EXPECT_TRUE(keyframes(test::makeTaggedOgg(dir.path())).isEmpty());
    EXPECT_TRUE(keyframes(dir.write(QStringLiteral("notes.mp4"), "just text")).isEmpty());
}
