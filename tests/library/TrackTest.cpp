/*
 * Checks Track in two ways: that it survives a trip through JSON, which needs every key to be
 * present, and that standaloneTrack fills in sensible values from nothing but a path and a time.
 */
#include "library/Track.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(Track, JsonRoundTripAndRequiredKeys)
{
    Track track = test::makeTrack(QStringLiteral("/m/a.flac"), QStringLiteral("T"), QStringLiteral("A"),
                                  QStringLiteral("B"), QStringLiteral("G"), 12.5);
    // Non-zero values, so that a field lost on the way and read back as zero would break the
    // equality below.
    track.rating = 4;
    track.playCount = 9;
    const QJsonObject json = track.toJson();
    EXPECT_EQ(json.keys().size(), 9);
    EXPECT_EQ(Track::fromJson(json), track);
    for (const QString& key : json.keys()) {
        // Starts from the full object each time, so exactly one key is missing and a refusal can
        // only be due to that key.
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_FALSE(Track::fromJson(missing)) << key.toStdString();
    }
}

TEST(Track, StandaloneTrackOfAFileOutsideTheLibrary)
{
    // The time is passed in, so addedAt can be compared exactly instead of against a moving clock.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);
    const struct {
        const char* path;
        const char* title;
    } cases[] = {
        {"/music/Blue Hour.mp3", "Blue Hour"},
        {"/music/My.Song.v2.flac", "My.Song.v2"}, // only the last extension goes
        {"/films/clip.MKV", "clip"},
        {"/music/no extension", "no extension"},
        {"/music/.hidden.ogg", ".hidden"},
    };
    for (const auto& [path, title] : cases) {
        const Track track = standaloneTrack(QString::fromUtf8(path), now);
        EXPECT_EQ(track.id, QString::fromUtf8(path));
        EXPECT_EQ(track.title, QString::fromUtf8(title)) << path;
        EXPECT_EQ(track.artist, QStringLiteral("Unknown Artist"));
        EXPECT_EQ(track.album, QStringLiteral("Unknown Album"));
        EXPECT_EQ(track.genre, QString());
        EXPECT_EQ(track.durationSeconds, 0);
        EXPECT_EQ(track.rating, 0);
        EXPECT_EQ(track.playCount, 0);
        EXPECT_EQ(track.addedAt, now);
    }
}

} // namespace
} // namespace varnel
