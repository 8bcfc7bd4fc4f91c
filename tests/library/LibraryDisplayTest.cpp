#include "library/LibraryDisplay.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace varnel {
namespace {

using test::makeTrack;

TEST(ScanStatusText, ByElapsedTime)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);
    const std::pair<qint64, const char*> cases[] = {
        {0, "Scanned just now"},     {59, "Scanned just now"},       {60, "Scanned 1 min ago"},
        {3599, "Scanned 59 min ago"}, {3600, "Scanned 1 hr ago"},     {86399, "Scanned 23 hr ago"},
        {86400, "Scanned yesterday"}, {172799, "Scanned yesterday"}, {172800, "Scanned 2 days ago"},
        {-1, "Not scanned yet"},
    };
    for (const auto& [elapsed, text] : cases)
        EXPECT_EQ(scanStatusText(now.addSecs(-elapsed), now), QString::fromLatin1(text)) << elapsed;
    EXPECT_EQ(scanStatusText(std::nullopt, now), QStringLiteral("Not scanned yet"));
}

TEST(ArtworkPlaceholder, GradientAndInitials)
{
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(artwork_placeholder::gradientIndex(QStringLiteral("abc")), 0);
    EXPECT_EQ(artwork_placeholder::gradientIndex(QStringLiteral("a")), 1);
    EXPECT_EQ(artwork_placeholder::gradientIndex(QString()), 0);

    // Two words give the first letter of each ("Abbey Road" gives "AR", as "the Dark Side"
    // gives "TD"); a combining accent stays with its letter.
    const std::pair<const char*, const char*> cases[] = {
        {"Abbey Road", "AR"}, {"abbey", "AB"}, {"a", "A"}, {"the Dark Side", "TD"}, {"", "?"}, {"   ", "?"},
        {"tab\tseparated", "TA"}, {"  spaced   out ", "SO"}, {"e\xcc\x81t\xc3\xa9", "E\xcc\x81T"},
    };
    for (const auto& [name, initials] : cases)
        EXPECT_EQ(artwork_placeholder::initials(QString::fromUtf8(name)), QString::fromUtf8(initials)) << name;
}

TEST(PlayBatches, KindsNeverMix)
{
    const Track song1 = makeTrack(QStringLiteral("/m/1.mp3"));
    const Track song2 = makeTrack(QStringLiteral("/m/2.flac"));
    const Track song3 = makeTrack(QStringLiteral("/m/3.ogg"));
    const Track video1 = makeTrack(QStringLiteral("/m/1.mp4"));
    const Track video2 = makeTrack(QStringLiteral("/m/2.mkv"));
    const Track text = makeTrack(QStringLiteral("/m/notes.txt"));
    const QList<Track> mixed{song1, video1, song2, video2, song3};

    const auto queue = sameKindQueue(video2, mixed);
    ASSERT_TRUE(queue.has_value());
    EXPECT_TRUE(queue->isVideo);
    EXPECT_EQ(queue->queue, (QList<Track>{video1, video2}));
    EXPECT_EQ(queue->index, 1);
    EXPECT_FALSE(sameKindQueue(makeTrack(QStringLiteral("/m/other.mp3")), mixed));
    EXPECT_FALSE(sameKindQueue(text, {text}));

    const auto batch = preferredPlayBatch(mixed);
    ASSERT_TRUE(batch.has_value());
    EXPECT_FALSE(batch->isVideo);
    EXPECT_EQ(batch->tracks, (QList<Track>{song1, song2, song3}));
    const auto videos = preferredPlayBatch({video1, text, video2});
    ASSERT_TRUE(videos.has_value());
    EXPECT_TRUE(videos->isVideo);
    EXPECT_EQ(videos->tracks, (QList<Track>{video1, video2}));
    EXPECT_FALSE(preferredPlayBatch({text}));
    EXPECT_FALSE(preferredPlayBatch({}));

    EXPECT_EQ(filterAudioTracks(mixed), (QList<Track>{song1, song2, song3}));
    EXPECT_EQ(isVideo(text), std::nullopt);
}

TEST(TrackFilters, PlayableKeepsEveryTierButUnsupportedAndAudioOnlyTheAudioTiers)
{
    const struct {
        const char* path;
        bool audio;
        bool playable;
    } cases[] = {
        {"/m/a.mp3", true, true},     {"/m/b.FLAC", true, true},   {"/m/c.ogg", true, true},
        {"/m/d.opus", true, true},    {"/m/e.mp4", false, true},   {"/m/f.mov", false, true},
        {"/m/g.mkv", false, true},    {"/m/h.webm", false, true},  {"/m/notes.txt", false, false},
        {"/m/cover.jpg", false, false}, {"/m/no-extension", false, false}, {"/m/mp3", false, false},
    };
    QList<Track> tracks;
    QList<Track> audio;
    QList<Track> playable;
    for (const auto& entry : cases) {
        const Track track = makeTrack(QString::fromUtf8(entry.path));
        tracks.append(track);
        if (entry.audio)
            audio.append(track);
        if (entry.playable)
            playable.append(track);
        EXPECT_EQ(filterPlayableTracks({track}).size(), entry.playable ? 1 : 0) << entry.path;
    }
    EXPECT_EQ(filterAudioTracks(tracks), audio);
    EXPECT_EQ(filterPlayableTracks(tracks), playable) << "order is kept";
    EXPECT_TRUE(filterPlayableTracks({}).isEmpty());
}

} // namespace
} // namespace varnel
