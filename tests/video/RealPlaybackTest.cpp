// The session on the real player and the real preparer: an MKV with a SubRip stream is
// prepared, plays with its extracted subtitles, and plays at once the second time.
#include "mediatools/ConvertedCopyStore.h"
#include "platform/media/GstPlayer.h"
#include "video/VideoSession.h"
#include "video/VideoSurface.h"
#include "video/VideoThumbnail.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QFile>

#include <gtest/gtest.h>

namespace varnel {
namespace {

class RealPlayback : public testing::Test {
protected:
    void SetUp() override
    {
        ConvertedCopyStore::setVolumeRootLookupForTesting([](const QString&) { return std::nullopt; });
        VideoSession::Services services;
        services.makePlayer = [] {
            media::GstPlayer::Options options;
            options.silentAudio = true;
            return std::make_unique<media::GstPlayer>(options);
        };
        services.cachedPrepared = [this](const QString& path, VideoPreparer::LookupDone done) {
            VideoPreparer::cachedPrepared(path, std::move(done), session.get());
        };
        services.prepare = [this](const VideoPreparer::Request& request, VideoPreparer::Completion done) {
            VideoPreparer::prepare(request, std::move(done), session.get());
        };
        services.videoTrackDecodes = [this](const QString& path, StreamProbe::DecodeCompletion done) {
            StreamProbe::videoTrackDecodes(path, std::move(done), session.get());
        };
        services.hasFFmpeg = [] { return true; };
        session = std::make_unique<VideoSession>(std::move(services));
    }
    void TearDown() override { ConvertedCopyStore::setVolumeRootLookupForTesting({}); }

    test::TempDir dir;
    test::ScopedEnv data{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    std::unique_ptr<VideoSession> session;
};

TEST_F(RealPlayback, PreparesAnMkvThenPlaysItWithItsSubtitlesAndAtOnceNextTime)
{
    const QString srt = dir.write(QStringLiteral("source.srt"),
                                  "1\n00:00:00,000 --> 00:00:01,500\nHello there\n\n2\n00:00:01,500 --> 00:00:03,000\nGoodbye\n");
    Track film;
    film.id = dir.file(QStringLiteral("films/Film.mkv"));
    film.title = QStringLiteral("Film");
    film.durationSeconds = 3;
    dir.write(QStringLiteral("films/.keep"), "");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=3", "-f", "lavfi", "-i",
                                 "sine=duration=3", "-i", srt, "-map", "0:v", "-map", "1:a", "-map", "2:s", "-c:v",
                                 "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-c:s", "srt", film.id}));

    std::vector<double> progress;
    QObject::connect(session.get(), &VideoSession::changed, [&] {
        if (session->isPreparing() && (progress.empty() || progress.back() != session->prepareProgress()))
            progress.push_back(session->prepareProgress());
    });
    session->load(film, std::nullopt);
    // The store is looked in off the main thread first; there is no copy yet.
    ASSERT_TRUE(test::waitFor([&] { return session->isPreparing(); }));
    EXPECT_EQ(session->prepareStage(), VideoPrepareStage::Remux);
    ASSERT_TRUE(test::waitFor([&] { return session->player() != nullptr || session->problem(); }, 120000));
    ASSERT_EQ(session->problem(), std::nullopt);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), -1);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_TRUE(progress[i] >= 0 && progress[i] <= 1) << progress[i];

    // The video's folder is listed off the main thread.
    ASSERT_TRUE(test::waitFor([&] { return !session->isListingFolder(); }));
    ASSERT_EQ(session->subtitleFiles().size(), 1);
    EXPECT_EQ(session->selectedSubtitle(), session->subtitleFiles().front());
    // Paused and sought, so each cue is met however late the main thread runs.
    ASSERT_TRUE(test::waitFor([&] { return session->isPlaying(); }));
    session->togglePlayPause();
    session->seek(0.5);
    EXPECT_TRUE(test::waitFor([&] { return session->currentCueText() == QStringLiteral("Hello there"); }));
    session->seek(2.0);
    EXPECT_TRUE(test::waitFor([&] { return session->currentCueText() == QStringLiteral("Goodbye"); }));
    EXPECT_TRUE(test::waitFor([&] { return !session->player()->frames().latest().isNull(); }));

    session->stop();
    progress.clear();
    session->load(film, std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return session->player() != nullptr; }));
    EXPECT_FALSE(session->isPreparing());
    EXPECT_TRUE(progress.empty()) << "the stored copy plays without a preparation";
}

// A PAL frame of 720 × 576 with pixels of 64:45 is shown at 1024 × 576 (16:9), not 5:4: the
// surface fits and the thumbnail fills by the display shape the player reports. The picture
// is white with a black band over its top tenth.
TEST_F(RealPlayback, PixelsThatArentSquareAreShownAtTheirDisplayShape)
{
    Track clip;
    clip.id = dir.file(QStringLiteral("pal.mp4"));
    clip.title = QStringLiteral("pal");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "color=c=white:size=720x576:rate=25:duration=2", "-vf",
                                 "drawbox=x=0:y=0:w=720:h=58:color=black:t=fill,setsar=64/45", "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", clip.id}));
    session->load(clip, std::nullopt);
    ASSERT_NE(session->player(), nullptr);
    ASSERT_TRUE(test::waitFor([&] {
        return session->naturalSize() && !session->player()->frames().latest().isNull();
    }));
    EXPECT_EQ(*session->naturalSize(), QSize(1024, 576));
    EXPECT_EQ(session->player()->frames().latest().size(), QSize(720, 576)); // coded, not stretched

    // Fitted into 16:9: the picture runs from edge to edge, no side bars.
    VideoSurface surface(*session, VideoSurfaceRole::Main);
    surface.resize(512, 288);
    const QImage wide = surface.grab().toImage();
    for (const int x : {4, 256, 507})
        EXPECT_GT(qGray(wide.pixel(x, 200)), 200) << x;

    // Fitted into a 5:4 view: a bar below the picture, none at the sides.
    surface.resize(500, 400);
    const QImage squarer = surface.grab().toImage();
    EXPECT_EQ(qGray(squarer.pixel(250, 392)), 0);
    EXPECT_GT(qGray(squarer.pixel(4, 200)), 200);

    // The thumbnail fills 16:9 by the display shape: nothing is cropped, so the band shows.
    VideoThumbnail thumbnail;
    thumbnail.resize(160, 90);
    thumbnail.show();
    thumbnail.setPlayer(session->player());
    const QImage small = thumbnail.grab().toImage();
    EXPECT_LT(qGray(small.pixel(80, 4)), 40);
    EXPECT_GT(qGray(small.pixel(80, 60)), 200);
}

} // namespace
} // namespace varnel
