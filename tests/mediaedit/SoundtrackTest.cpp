/*
 * Checks how a soundtrack's mode, music path, volume and muted clips combine into what is heard,
 * then how the catalogue of music tracks leads to files on disk. The soundtrack tests only compare
 * values in memory. The library tests go from a track's id to a file under a list of parent
 * folders, and the last one runs ffprobe on the rendered tracks, so it needs that tool on the
 * search path and the build's music bundle in place.
 */
#include "mediaedit/MusicLibrary.h"
#include "mediaedit/Soundtrack.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace varnel;
using Mode = Soundtrack::Mode;

namespace {

// Sets the fields directly, so the tests can form combinations such as Original mode with a music
// path. No clips are muted by it.
Soundtrack soundtrack(Mode mode, std::optional<QString> music, float volume = Soundtrack::defaultMusicVolume)
{
    Soundtrack value;
    value.mode = mode;
    value.music = std::move(music);
    value.musicVolume = volume;
    return value;
}

} // namespace

TEST(SoundtrackTest, MusicCountsOnlyOutsideOriginalMode)
{
    const QString song = QStringLiteral("/music/song.m4a");
    EXPECT_FALSE(Soundtrack::original().hasMusic());
    // Music needs both a path and a mode other than Original; either one alone doesn't count.
    EXPECT_FALSE(soundtrack(Mode::Mix, std::nullopt).hasMusic());
    EXPECT_FALSE(soundtrack(Mode::Original, song).hasMusic());
    EXPECT_TRUE(soundtrack(Mode::Replace, song).hasMusic());

    Soundtrack muted;
    // One muted clip is enough to count as changed sound, with no music set.
    muted.mutedClips = {1};
    EXPECT_TRUE(muted.changesSound());
    EXPECT_FALSE(Soundtrack::original().changesSound());

    EXPECT_TRUE(soundtrack(Mode::Mix, song).keepsOriginalSound());
    // Replace drops the original sound only when there is music to take its place, so choosing the
    // mode before a song doesn't silence the film.
    EXPECT_TRUE(soundtrack(Mode::Replace, std::nullopt).keepsOriginalSound());
    EXPECT_FALSE(soundtrack(Mode::Replace, song).keepsOriginalSound());
}

TEST(SoundtrackTest, MusicLevelAndFades)
{
    // Replace ignores the set volume and plays at full level. Mix uses it, clamped to 0 through 1,
    // so -0.2 becomes 0 and 1.7 becomes 1.
    EXPECT_EQ(soundtrack(Mode::Replace, std::nullopt, 0.1f).effectiveMusicVolume(), 1.0f);
    EXPECT_EQ(soundtrack(Mode::Mix, std::nullopt, -0.2f).effectiveMusicVolume(), 0.0f);
    EXPECT_EQ(soundtrack(Mode::Mix, std::nullopt, 1.7f).effectiveMusicVolume(), 1.0f);
    EXPECT_EQ(soundtrack(Mode::Mix, std::nullopt).effectiveMusicVolume(), 0.35f);

    // For 1.2 s the values fit a quarter for the fade in (0.3) and a third for the fade out (0.4).
    // At 30 s those shares would be 7.5 and 10, so the limits of 0.5 and 2 apply, and an empty
    // length gives no fades.
    const auto shortFades = Soundtrack::fadeLengths(1.2);
    EXPECT_DOUBLE_EQ(shortFades.in, 0.3);
    EXPECT_DOUBLE_EQ(shortFades.out, 0.4);
    EXPECT_EQ(Soundtrack::fadeLengths(30), (Soundtrack::Fades{0.5, 2.0}));
    EXPECT_EQ(Soundtrack::fadeLengths(0), (Soundtrack::Fades{0, 0}));
}

TEST(SoundtrackTest, MutedPositionsCompareAsASet)
{
    Soundtrack first;
    // The two sets are filled in opposite orders, so equality can't depend on the order in which
    // clips were muted.
    first.mutedClips.insert(3);
    first.mutedClips.insert(1);
    Soundtrack second;
    second.mutedClips.insert(1);
    second.mutedClips.insert(3);
    EXPECT_EQ(first, second);
}

TEST(MusicLibraryTest, CatalogueHoldsTheFiveTracksInOrder)
{
    QStringList ids;
    for (const MusicTrack& track : MusicLibrary::tracks()) {
        ids.append(track.id);
        EXPECT_EQ(track.licence, QStringLiteral("CC0 1.0"));
        EXPECT_TRUE(track.credit.isEmpty());
    }
    EXPECT_EQ(ids, (QStringList{"music-romantic-piano", "music-soft-guitar", "music-chill-lofi", "music-light-funk",
                                "music-slow-sensual"}));
    EXPECT_EQ(MusicLibrary::tracks().at(3).title, QStringLiteral("Make Funk"));
    EXPECT_TRUE(MusicLibrary::credits().isEmpty());
    EXPECT_TRUE(MusicLibrary::audioExtensions().contains(QStringLiteral("aiff")));
    EXPECT_FALSE(MusicLibrary::audioExtensions().contains(QStringLiteral("ogg")));
}

TEST(MusicLibraryTest, UrlNeedsTheBundleAndTheFile)
{
    test::TempDir place;
    const MusicTrack piano = MusicLibrary::tracks().first();
    // The parent folder exists here but holds no bundle yet; the file is written only after this
    // call.
    EXPECT_EQ(MusicLibrary::url(piano, {place.path()}), std::nullopt); // no bundle
    const QString file = place.write(QStringLiteral("OlvexKit_OlvexMediaEdit.bundle/Music/music-romantic-piano.m4a"), "x");
    // Parents are tried in turn, and a missing one is skipped without ending the search.
    EXPECT_EQ(MusicLibrary::url(piano, {place.file("missing"), place.path()}), file);
    MusicTrack unknown = piano;
    // The file name comes from the id, so a changed id finds nothing even though the bundle is
    // there.
    unknown.id = QStringLiteral("music-unknown");
    EXPECT_EQ(MusicLibrary::url(unknown, {place.path()}), std::nullopt);
}

TEST(MusicLibraryTest, TheBuiltTracksExistAndDecode)
{
    // The build renders the five tracks beside the test programs' shared executable folder.
    for (const MusicTrack& track : MusicLibrary::tracks()) {
        const auto file = MusicLibrary::url(track, {QStringLiteral(VARNEL_MUSIC_BUNDLE_PARENT)});
        // Must be an ASSERT: *file is dereferenced below.
        ASSERT_TRUE(file) << track.id.toStdString();
        QProcess ffprobe;
        ffprobe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of",
                                                  "default=nw=1:nk=1", *file});
        ASSERT_TRUE(ffprobe.waitForFinished(30000));
        EXPECT_EQ(ffprobe.exitCode(), 0);
        // The output options leave just the bare number. Text that isn't a number converts to 0,
        // so an empty report fails here too.
        EXPECT_GT(ffprobe.readAllStandardOutput().trimmed().toDouble(), 5.0) << track.id.toStdString();
    }
}
