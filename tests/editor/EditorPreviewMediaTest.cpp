#include "editor/EditorPreview.h"

#include "mediatools/ConvertedCopyStore.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>

using namespace varnel;
using Phase = EditorPreview::Phase;

namespace {

// The preview with its real parts: GStreamer (sound to a clocked fake sink when there is no
// sound server) and the video preparer with the system's ffmpeg.
class EditorPreviewMediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConvertedCopyStore::setVolumeRootLookupForTesting([](const QString&) { return std::nullopt; });
    }
    void TearDown() override { ConvertedCopyStore::setVolumeRootLookupForTesting({}); }

    QString makeClip(const QString& name)
    {
        const QString path = dir.file(name);
        const bool made = test::makeMedia(
            {"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=4", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=44100:duration=4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25",
             "-c:a", "aac", "-shortest", path});
        return made ? path : QString();
    }

    // Plays until the published position passes `until`; every position published
    // meanwhile is kept.
    QList<double> playUntil(EditorPreview& preview, double until)
    {
        QList<double> seen;
        const auto connection =
            QObject::connect(&preview, &EditorPreview::elapsedChanged, [&](double seconds) { seen << seconds; });
        preview.player().play();
        EXPECT_TRUE(test::waitFor([&] { return preview.isPlaying() && preview.elapsed() >= until; }, 60000));
        preview.player().pause();
        QObject::disconnect(connection);
        return seen;
    }

    test::TempDir dir;
    test::ScopedEnv env{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
};

} // namespace

TEST_F(EditorPreviewMediaTest, PlaysSeeksAndStopsAtTheEndOfAnMp4)
{
    const QString mp4 = makeClip(QStringLiteral("a.mp4"));
    ASSERT_FALSE(mp4.isEmpty());
    EditorPreview preview;
    preview.load(mp4, 4);
    EXPECT_EQ(preview.phase(), Phase::ready());
    EXPECT_EQ(preview.media(), mp4);

    const QList<double> played = playUntil(preview, 1.0);
    EXPECT_FALSE(preview.isPlaying());
    EXPECT_FALSE(played.isEmpty());
    EXPECT_TRUE(std::is_sorted(played.begin(), played.end()));

    // Seek while playing: nothing published afterwards comes from before the seek.
    preview.player().play();
    ASSERT_TRUE(test::waitFor([&] { return preview.isPlaying(); }));
    const double target = 3.2;
    QList<double> afterSeek;
    QObject::connect(&preview, &EditorPreview::elapsedChanged, [&](double seconds) { afterSeek << seconds; });
    preview.setElapsed(target);
    preview.player().seek(target);
    // The end of the stream: paused there.
    ASSERT_TRUE(test::waitFor([&] { return !preview.isPlaying(); }, 60000));
    ASSERT_FALSE(afterSeek.isEmpty());
    for (double seconds : afterSeek)
        EXPECT_GE(seconds, target - 1e-6);
    EXPECT_NEAR(preview.elapsed(), 4.0, 0.15);
    EXPECT_EQ(preview.player().rate(), 0);
    EXPECT_EQ(preview.phase(), Phase::ready());
}

TEST_F(EditorPreviewMediaTest, AnMkvIsPreparedThenPlaysFromItsCopy)
{
    const QString mkv = makeClip(QStringLiteral("b.mkv"));
    ASSERT_FALSE(mkv.isEmpty());
    EditorPreview preview;
    preview.load(mkv, 4);
    EXPECT_EQ(preview.phase().kind, Phase::Kind::preparing);
    ASSERT_TRUE(test::waitFor([&] { return preview.phase().kind != Phase::Kind::preparing; }, 120000));
    ASSERT_EQ(preview.phase(), Phase::ready()) << preview.phase().message.toStdString();
    EXPECT_EQ(preview.url(), mkv);
    ASSERT_TRUE(preview.media());
    EXPECT_NE(*preview.media(), mkv);
    EXPECT_TRUE(preview.media()->endsWith(QStringLiteral(".mp4")));
    EXPECT_TRUE(QFileInfo::exists(*preview.media()));
    playUntil(preview, 0.5);

    // A second preview finds the copy (looked for off the main thread) without preparing it.
    EditorPreview again;
    QList<Phase> phases;
    QObject::connect(&again, &EditorPreview::changed, [&] { phases << again.phase(); });
    again.load(mkv, 4);
    ASSERT_TRUE(test::waitFor([&] { return again.phase() == Phase::ready(); }));
    EXPECT_EQ(again.media(), preview.media());
    EXPECT_EQ(phases, (QList<Phase>{Phase::preparing(-1), Phase::ready()})) << "no progress: nothing was prepared";
}

// The user picks the mkv, moves to another file before its copy is ready, and comes back: the
// second preparation is a run of its own, not the cancelled one, and the preview gets its copy.
TEST_F(EditorPreviewMediaTest, TheMkvAnotherFileAndTheMkvAgain)
{
    const QString mkv = makeClip(QStringLiteral("c.mkv"));
    const QString mp4 = makeClip(QStringLiteral("d.mp4"));
    ASSERT_FALSE(mkv.isEmpty());
    ASSERT_FALSE(mp4.isEmpty());
    EditorPreview preview;
    preview.load(mkv, 4);
    preview.load(mp4, 4);
    EXPECT_EQ(preview.phase(), Phase::ready());
    preview.load(mkv, 4);
    EXPECT_EQ(preview.phase().kind, Phase::Kind::preparing);
    ASSERT_TRUE(test::waitFor([&] { return preview.phase().kind != Phase::Kind::preparing; }, 120000));
    EXPECT_EQ(preview.phase(), Phase::ready()) << preview.phase().message.toStdString();
    ASSERT_TRUE(preview.media());
    EXPECT_TRUE(preview.media()->endsWith(QStringLiteral(".mp4")));
    EXPECT_NE(*preview.media(), mp4);
}
