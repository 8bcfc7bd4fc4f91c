/*
 * Follows a media file from its tags to a finished library row. The file-based tests encode short
 * files into a temporary directory and read them through TagLib, ffprobe or the choice between the
 * two. Reading keeps tag text as found apart from a length limit; trimming and fallback names come
 * later, in buildRow. Where whole rows are compared, a fixed time is passed in and the measured
 * duration is set to zero.
 */
#include "library/LibraryRows.h"
#include "mediatools/TagReader.h"

#include "LibraryTestSupport.h"
#include "MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Gives an optional that holds a value even for an empty string, so it never compares equal to a
// missing tag.
std::optional<QString> text(const char* value)
{
    return QString::fromUtf8(value);
}

TEST(TrackMetadataRead, ReadsTagsAndDurationThroughTagLib)
{
    test::TempDir dir;
    const QString mp3 = dir.file(QStringLiteral("tagged.mp3"));
    // The spaces and newline around the title show that read does not trim. The last argument
    // gives the two seconds checked below.
    ASSERT_TRUE(test::encodeMedia(mp3, {QStringLiteral("title=  Spaced Song \n"), QStringLiteral("artist=Band"),
                                        QStringLiteral("album=Record"), QStringLiteral("genre=Jazz")},
                                  false, 2));
    const TrackMetadata metadata = TrackMetadata::read(mp3);
    EXPECT_EQ(metadata.title, text("  Spaced Song \n")); // kept exactly as read
    EXPECT_EQ(metadata.artist, text("Band"));
    EXPECT_EQ(metadata.album, text("Record"));
    EXPECT_EQ(metadata.genre, text("Jazz"));
    EXPECT_NEAR(metadata.durationSeconds, 2.0, 0.1);

    const QString bare = dir.file(QStringLiteral("bare.flac"));
    ASSERT_TRUE(test::encodeMedia(bare));
    const TrackMetadata untagged = TrackMetadata::read(bare);
    // Without tags the four optionals stay unset instead of holding empty strings, yet the
    // duration is still read.
    EXPECT_FALSE(untagged.title || untagged.artist || untagged.album || untagged.genre);
    EXPECT_NEAR(untagged.durationSeconds, 1.0, 0.1);

    // Unparsable content and a missing file both come back as default metadata, so the two cases
    // look alike to a caller.
    const QString junk = dir.write(QStringLiteral("junk.flac"), "not audio at all");
    EXPECT_EQ(TrackMetadata::read(junk), TrackMetadata{});
    EXPECT_EQ(TrackMetadata::read(dir.file(QStringLiteral("missing.mp3"))), TrackMetadata{});
}

TEST(LibraryRows, ReadTagsPicksTheReaderByTier)
{
    test::TempDir dir;
    // ffprobe reports Ogg comments under the stream, so the tags come from TagLib.
    const QString ogg = dir.file(QStringLiteral("a.ogg"));
    ASSERT_TRUE(test::encodeMedia(ogg, {QStringLiteral("title=Ogg Title"), QStringLiteral("artist=Ogg Artist")}));
    const TrackMetadata oggTags = library_rows::readTags(ogg, test::ffprobeTags());
    EXPECT_EQ(oggTags.title, text("Ogg Title"));
    EXPECT_EQ(oggTags.artist, text("Ogg Artist"));
    EXPECT_NEAR(oggTags.durationSeconds, 1.0, 0.1);

    // Matroska is read by ffprobe alone.
    const QString mkv = dir.file(QStringLiteral("clip.mkv"));
    // With album_artist set and no artist tag, Crew can reach the artist field only through the
    // fallback.
    ASSERT_TRUE(test::encodeMedia(mkv, {QStringLiteral("title=Clip"), QStringLiteral("album_artist=Crew")}, true));
    const TrackMetadata mkvTags = library_rows::readTags(mkv, test::ffprobeTags());
    EXPECT_EQ(mkvTags.title, text("Clip"));
    EXPECT_EQ(mkvTags.artist, text("Crew"));
    EXPECT_NEAR(mkvTags.durationSeconds, 1.0, 0.15);

    // A .mov, which TagLib's name-based picker doesn't list, is still read.
    const QString mov = dir.file(QStringLiteral("clip.mov"));
    ASSERT_TRUE(test::encodeMedia(mov, {QStringLiteral("title=Movie")}, true));
    EXPECT_EQ(library_rows::readTags(mov, test::ffprobeTags()).title, text("Movie"));
}

// One tag alone in each container: both readers take the same keys in the same order (the
// artist falls back to the album artist), so the row is the same whichever reader read it.
TEST(LibraryRows, EachTagAloneGivesTheSameRowInEveryFormat)
{
    // Pairs a tag name with the Track member it must fill; the member pointer lets one loop body
    // set a different field each time.
    struct Case {
        const char* tag;
        QString Track::*field;
    };
    const Case cases[] = {
        {"title", &Track::title},       {"artist", &Track::artist}, {"album_artist", &Track::artist},
        {"album", &Track::album},       {"genre", &Track::genre},
    };
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    test::TempDir dir;
    for (const char* format : {"mp3", "flac", "ogg", "opus", "m4a"}) {
        for (const Case& tagCase : cases) {
            SCOPED_TRACE(std::string(format) + " with " + tagCase.tag + " alone");
            const QString path = dir.file(QStringLiteral("%1.%2").arg(QLatin1String(tagCase.tag), QLatin1String(format)));
            const QString value = QStringLiteral("Chamber Value");
            // The argument becomes, for example, title=Chamber Value. A failed encode ends the
            // whole test, not just this pass.
            ASSERT_TRUE(test::encodeMedia(path, {QLatin1String(tagCase.tag) + u'=' + value}));

            // Default metadata gives a row of fallbacks, then one field is overwritten. For
            // album.mp3 the title stays album, the artist stays Unknown Artist and the album
            // becomes Chamber Value, so a value landing in the wrong field fails as well.
            Track expected = library_rows::buildRow(path, TrackMetadata{}, now);
            expected.*tagCase.field = value;
            Track row = library_rows::buildRow(path, library_rows::readTags(path, test::ffprobeTags()), now);
            row.durationSeconds = 0;
            EXPECT_EQ(row, expected);

            Track viaTagLib = library_rows::buildRow(path, TrackMetadata::read(path), now);
            viaTagLib.durationSeconds = 0;
            EXPECT_EQ(viaTagLib, expected);
            // ffprobe lists Ogg and Opus comments under the stream, so it sees tags only in
            // the other containers; where it does, it must agree.
            if (const auto probed = TagReader::readBlocking(path); probed && (probed->title || probed->artist
                                                                              || probed->album || probed->genre)) {
                Track viaFFprobe = library_rows::buildRow(path, *probed, now);
                viaFFprobe.durationSeconds = 0;
                EXPECT_EQ(viaFFprobe, expected);
            }
        }
    }
}

TEST(LibraryRows, TagTextsAreCutOnReading)
{
    test::TempDir dir;
    const QString mp3 = dir.file(QStringLiteral("long.mp3"));
    const QString longTitle = QString(20'000, u'x');
    ASSERT_TRUE(test::encodeMedia(mp3, {QStringLiteral("title=") + longTitle, QStringLiteral("artist=Band")}));
    const TrackMetadata metadata = TrackMetadata::read(mp3);
    EXPECT_EQ(metadata.title, longTitle.left(kMaxTagTextLength));
    EXPECT_EQ(metadata.artist, text("Band"));

    // The ffprobe parser, which finds tags under format, must apply the same limit as the TagLib
    // reader. The check needs kMaxTagTextLength to be at most 20,000, or the text would not be cut
    // to that length.
    const QByteArray json = "{\"format\":{\"tags\":{\"title\":\"" + QByteArray(20'000, 'y') + "\",\"album\":\"A\"}}}";
    const auto parsed = TagReader::parse(json);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->title, QString(kMaxTagTextLength, u'y'));
    EXPECT_EQ(parsed->album, text("A"));

    // The cut never leaves half a surrogate pair behind.
    const QString emoji = QString(kMaxTagTextLength - 1, u'a') + QString::fromUtf8("\xF0\x9F\x8E\xB5") + u'b';
    // The emoji takes two UTF-16 units, at indexes kMaxTagTextLength - 1 and kMaxTagTextLength. A
    // plain cut would keep the first without the second, so both go and the result is one unit
    // shorter than the limit.
    EXPECT_EQ(cappedTagText(emoji), QString(kMaxTagTextLength - 1, u'a'));
    EXPECT_EQ(cappedTagText(QStringLiteral("short")), QStringLiteral("short"));
}

TEST(LibraryRows, BuildRowAppliesTheFallbacks)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    // Only the last suffix is dropped, so My Song.v2.flac gives the title My Song.v2. Genre has no
    // placeholder name and stays empty.
    const Track bare = library_rows::buildRow(QStringLiteral("/m/My Song.v2.flac"), TrackMetadata{{}, {}, {}, {}, 12}, now);
    EXPECT_EQ(bare.id, QStringLiteral("/m/My Song.v2.flac"));
    EXPECT_EQ(bare.title, QStringLiteral("My Song.v2"));
    EXPECT_EQ(bare.artist, QStringLiteral("Unknown Artist"));
    EXPECT_EQ(bare.album, QStringLiteral("Unknown Album"));
    EXPECT_EQ(bare.genre, QString());
    EXPECT_EQ(bare.durationSeconds, 12);
    EXPECT_EQ(bare.rating, 0);
    EXPECT_EQ(bare.playCount, 0);
    EXPECT_EQ(bare.addedAt, now);

    // Text made only of whitespace counts as missing and gets the fallback, while other text loses
    // its outer whitespace, so " Rock\t" becomes Rock.
    const Track blank = library_rows::buildRow(
        QStringLiteral("/m/x.mp3"), TrackMetadata{text("   "), text("\n"), text(" A "), text(" Rock\t"), 0}, now);
    EXPECT_EQ(blank.title, QStringLiteral("x"));
    EXPECT_EQ(blank.artist, QStringLiteral("Unknown Artist"));
    EXPECT_EQ(blank.album, QStringLiteral("A"));
    EXPECT_EQ(blank.genre, QStringLiteral("Rock"));
}

TEST(LibraryRows, NonEmptyTrimmed)
{
    EXPECT_EQ(nonEmptyTrimmed(QStringLiteral("  Title \n")), text("Title"));
    EXPECT_EQ(nonEmptyTrimmed(QStringLiteral("    ")), std::nullopt);
    EXPECT_EQ(nonEmptyTrimmed(std::optional<QString>()), std::nullopt);
}

} // namespace
} // namespace varnel
