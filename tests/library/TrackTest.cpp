#include "library/Track.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(Track, JsonRoundTripAndRequiredKeys)
{
    Track track = test::makeTrack(QStringLiteral("/m/a.flac"), QStringLiteral("T"), QStringLiteral("A"),
                                  QStringLiteral("B"), QStringLiteral("G"), 12.5);
    track.rating = 4;
    track.playCount = 9;
    const QJsonObject json = track.toJson();
    EXPECT_EQ(json.keys().size(), 9);
    EXPECT_EQ(Track::fromJson(json), track);
    for (const QString& key : json.keys()) {
        QJsonObject missing = json;
        missing.remove(key);
        EXPECT_FALSE(Track::fromJson(missing)) << key.toStdString();
    }
}

} // namespace
} // namespace varnel
