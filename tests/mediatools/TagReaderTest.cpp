/*
 * Checks how ffprobe's JSON turns into a TrackMetadata at three depths. Literal JSON goes straight
 * into TagReader::parse, then readBlocking runs shell scripts that play ffprobe, and last the
 * asynchronous read works on a file made by the installed ffmpeg. The scripts let a test see which
 * arguments arrive and whether the tool was started at all. Results follow one rule: a refused
 * input or failed run gives no metadata, while a field that is absent or unusable leaves the rest
 * of the metadata standing.
 */
#include "mediatools/TagReader.h"

#include "ToolProcessTestScripts.h"
#include "mediatools/MediaInputGuard.h"
#include "support/TestTools.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Returns an optional so that it fits the TrackMetadata fields and compares with them directly.
// text("") is a present but empty string, which is not equal to std::nullopt; the EmptyArtistWins
// case depends on that difference.
std::optional<QString> text(const char* value)
{
    return QString::fromUtf8(value);
}

// One input and its result. An expected std::nullopt means parse refuses the whole input; an
// expected TrackMetadata{} means a format object was found but held nothing usable.
struct ParseCase {
    const char* name;
    QByteArray json;
    std::optional<TrackMetadata> expected;
};

class TagReaderParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TagReaderParse, ReadsFormatTags)
{
    EXPECT_EQ(TagReader::parse(GetParam().json), GetParam().expected);
}

// Durations count only as strings that are a number from end to end: "215.146122" gives
// 215.146122, while " 215.146122", "12s" and the JSON number 215.1 leave 0 without failing the
// parse. album_artist fills in for an absent artist, but an artist that is present and empty keeps
// its place. An empty format object is still an answer; a missing one, one of another type, or an
// array at the top is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, TagReaderParse,
    ::testing::Values(
        ParseCase{"TagNamesAnyCase",
                  R"({"format":{"duration":"215.146122","tags":{"TITLE":"Song","Artist":"Band","album":"LP","GENRE":"Rock"}}})",
                  TrackMetadata{text("Song"), text("Band"), text("LP"), text("Rock"), 215.146122}},
        ParseCase{"AlbumArtistStandsIn", R"({"format":{"tags":{"album_artist":"Various"}}})",
                  TrackMetadata{std::nullopt, text("Various"), std::nullopt, std::nullopt, 0}},
        ParseCase{"EmptyArtistWins", R"({"format":{"tags":{"artist":"","album_artist":"Various"}}})",
                  TrackMetadata{std::nullopt, text(""), std::nullopt, std::nullopt, 0}},
        ParseCase{"NonStringTagsIgnored", R"({"format":{"tags":{"title":7,"album":{"a":1},"genre":"Jazz"}}})",
                  TrackMetadata{std::nullopt, std::nullopt, std::nullopt, text("Jazz"), 0}},
        ParseCase{"DurationWithBlank", R"({"format":{"duration":" 215.146122"}})", TrackMetadata{}},
        ParseCase{"DurationAsNumber", R"({"format":{"duration":215.1}})", TrackMetadata{}},
        ParseCase{"DurationNotANumber", R"({"format":{"duration":"N/A"}})", TrackMetadata{}},
        ParseCase{"DurationTrailingText", R"({"format":{"duration":"12s"}})", TrackMetadata{}},
        ParseCase{"EmptyFormat", R"({"format":{}})", TrackMetadata{}},
        ParseCase{"NoFormat", R"({"streams":[]})", std::nullopt},
        ParseCase{"FormatNotObject", R"({"format":"x"})", std::nullopt},
        ParseCase{"TopLevelArray", R"([{"format":{}}])", std::nullopt},
        ParseCase{"NotJson", "Invalid data found when processing input", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Tag names match in any case, so "title" and "TITLE" compete for one field. Which of them wins is
// left open; the test asks just that one value comes through whole.
TEST(TagReaderParse, CaseTwinsGiveOneOfTheValues)
{
    const auto metadata = TagReader::parse(R"({"format":{"tags":{"title":"a","TITLE":"b"}}})");
    ASSERT_TRUE(metadata.has_value());
    ASSERT_TRUE(metadata->title.has_value());
    EXPECT_TRUE(*metadata->title == QLatin1String("a") || *metadata->title == QLatin1String("b"));
}

// The six arguments, with the input guard's local input options before the path, which is the
// descriptor the guard checked ("/dev/fd/<n>"), not the name.
TEST(TagReaderRun, FakeFfprobeGetsTheSixArguments)
{
    test::TempDir dir;
    dir.write(QStringLiteral("answer.json"), R"({"format":{"duration":"3.5","tags":{"title":"Fake"}}})");
    const QString song = dir.write(QStringLiteral("media/a b.ogg"), "tags");
    const QStringList local = MediaInputGuard::localInputOptions();
    // The script below takes exactly four local options, and local.at() must stay within the list,
    // so another count stops the test here.
    ASSERT_EQ(local.size(), 4);
    // The script checks its whole command line: five fixed arguments, four local options and the
    // path make the 10 it counts. Stripping "/dev/fd/" from the tenth must change it, which proves
    // the prefix is there, and reading it must give "tags", which proves the descriptor is open in
    // the child. A mismatch exits with 1, so readBlocking would return nothing and the assertion
    // after it would fail.
    const QString fake = test::writeScript(
        dir, QStringLiteral("ffprobe"),
        QStringLiteral("[ \"$#\" = 10 ] && [ \"$1\" = -v ] && [ \"$2\" = quiet ] && [ \"$3\" = -print_format ] "
                       "&& [ \"$4\" = json ] && [ \"$5\" = -show_format ] && [ \"$6\" = '%1' ] && [ \"$7\" = '%2' ] "
                       "&& [ \"$8\" = '%3' ] && [ \"$9\" = '%4' ] && [ \"${10#/dev/fd/}\" != \"${10}\" ] "
                       "&& [ \"$(cat \"${10}\")\" = tags ] || exit 1\ncat \"$(dirname \"$0\")/answer.json\"")
            .arg(local.at(0), local.at(1), local.at(2), local.at(3))
            .toUtf8());
    // Prints JSON that parse would accept but exits with 1, so the refusal must come from the exit
    // status. The garbage script is the reverse: it exits normally with output that is not JSON.
    const QString failing = test::writeScript(dir, QStringLiteral("failing"), "echo '{\"format\":{}}'; exit 1");
    const QString garbage = test::writeScript(dir, QStringLiteral("garbage"), "echo 'not json'");

    const auto metadata = TagReader::readBlocking(song, fake);
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->title, text("Fake"));
    EXPECT_DOUBLE_EQ(metadata->durationSeconds, 3.5);
    EXPECT_FALSE(TagReader::readBlocking(song, failing));
    EXPECT_FALSE(TagReader::readBlocking(song, garbage));
    EXPECT_FALSE(TagReader::readBlocking(song, dir.file(QStringLiteral("absent"))));
}

// ffprobe would wait on a FIFO until its time limit and read a device to its probe limit:
// only a regular file is handed to it.
TEST(TagReaderRun, NonRegularFilesNeverReachFfprobe)
{
    test::TempDir dir;
    dir.write(QStringLiteral("answer.json"), R"({"format":{"duration":"3.5","tags":{"title":"Fake"}}})");
    // Answers good metadata whatever it is given and adds a line to "runs" on each start. A path
    // that slipped through would therefore show up twice, as a result and as that file.
    const QString fake = test::writeScript(dir, QStringLiteral("ffprobe"),
                                           "echo \"$6\" >> \"$(dirname \"$0\")/runs\"\ncat \"$(dirname \"$0\")/answer.json\"");
    const QStringList nonRegularFiles = test::makeNonRegularFiles(dir.path(), QStringLiteral("flac"));
    // Without this count an empty list would let the loop pass with nothing checked.
    ASSERT_EQ(nonRegularFiles.size(), 3);
    for (const QString& path : nonRegularFiles)
        EXPECT_FALSE(TagReader::readBlocking(path, fake)) << path.toStdString();
    // If the fake did run, the message shows the arguments it recorded.
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("runs")))) << test::readFile(dir.file(QStringLiteral("runs"))).toStdString();
    // The same file as a regular one is read.
    EXPECT_TRUE(TagReader::readBlocking(dir.write(QStringLiteral("plain.flac"), "tags"), fake));
}

// Needs ffmpeg and ffprobe installed. The file is a two-second sine tone encoded as FLAC, with a
// blank and a non-ASCII letter in its name. It carries album_artist but no artist and no album, so
// the artist check below exercises the fallback on real output and the album must stay unset.
TEST(TagReaderRun, RealFfprobeReadsAGeneratedFile)
{
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tagged ñ.mka"));
    const int status = QProcess::execute(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=2"),
         QStringLiteral("-metadata"), QStringLiteral("title=Sine Song"), QStringLiteral("-metadata"),
         QStringLiteral("album_artist=Oscillators"), QStringLiteral("-metadata"), QStringLiteral("genre=Test"),
         QStringLiteral("-c:a"), QStringLiteral("flac"), path});
    // QProcess::execute returns a negative value when the program cannot start or crashes, so this
    // also catches a missing ffmpeg.
    ASSERT_EQ(status, 0);

    auto future = TagReader::read(path);
    // result() blocks until the read has finished, so no event loop is needed here.
    const auto metadata = future.result();
    ASSERT_TRUE(metadata.has_value());
    EXPECT_EQ(metadata->title, text("Sine Song"));
    EXPECT_EQ(metadata->artist, text("Oscillators"));
    EXPECT_EQ(metadata->album, std::nullopt);
    EXPECT_EQ(metadata->genre, text("Test"));
    // The tolerance leaves room for a container duration that is not exactly the two seconds asked
    // for.
    EXPECT_NEAR(metadata->durationSeconds, 2.0, 0.1);

    dir.write(QStringLiteral("broken.mka"), "this is not audio");
    EXPECT_FALSE(TagReader::read(dir.file(QStringLiteral("broken.mka"))).result().has_value());
}

} // namespace
} // namespace varnel
