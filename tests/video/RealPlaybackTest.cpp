// The session on the real player and the real preparer: an MKV with a SubRip stream is
// prepared, plays with its extracted subtitles, and plays at once the second time.
#include "mediatools/ConvertedCopyStore.h"
#include "platform/media/GstPlayer.h"
#include "video/VideoSession.h"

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
        services.cachedPrepared = [](const QString& path) { return VideoPreparer::cachedPrepared(path); };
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
    EXPECT_TRUE(session->isPreparing());
    EXPECT_EQ(session->prepareStage(), VideoPrepareStage::Remux);
    ASSERT_TRUE(test::waitFor([&] { return session->player() != nullptr || session->problem(); }, 120000));
    ASSERT_EQ(session->problem(), std::nullopt);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), -1);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_TRUE(progress[i] >= 0 && progress[i] <= 1) << progress[i];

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
    EXPECT_FALSE(session->isPreparing());
    ASSERT_NE(session->player(), nullptr);
    EXPECT_TRUE(progress.empty());
}

} // namespace
} // namespace varnel
