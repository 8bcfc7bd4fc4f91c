/*
 * Pins the exact wording of the status bar's texts, which are built by plain functions from the
 * values passed in. Tables of cases cover the library summary and the transport line, and a last
 * test covers the shorter texts. The cases fix which fact wins when several apply, which parts are
 * left out, and how odd times are shown.
 */
#include "shell/StatusBarText.h"

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::StatusBarText;

namespace {

// The id holds the file's path, and its extension is what the secure summary sorts songs from
// videos by.
Track fileTrack(const QString& name)
{
    Track track;
    track.id = QStringLiteral("/private/") + name;
    return track;
}

// The name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits or underscores.
struct SummaryCase {
    const char* name;
    LibraryFacts facts;
    QString expected;
};

class LibrarySummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(LibrarySummaryTest, SaysWhatTheLibraryOrThePrivateWorldHolds)
{
    EXPECT_EQ(librarySummary(GetParam().facts), GetParam().expected);
}

LibraryFacts library(bool scanning, qsizetype songs, qsizetype videos)
{
    LibraryFacts facts;
    facts.libraryScanning = scanning;
    facts.songs = songs;
    facts.videos = videos;
    return facts;
}

// The names are file names whose extensions decide the counts; the path in front of them plays no
// part in the result.
LibraryFacts secure(bool scanning, QStringList names)
{
    LibraryFacts facts;
    facts.secureActive = true;
    facts.secureScanning = scanning;
    // The library's own counts never show in Secure Mode.
    facts.songs = 99;
    facts.videos = 99;
    for (const QString& name : names)
        facts.secureTracks.append(fileTrack(name));
    return facts;
}

// Scanning hides the counts. Otherwise songs are stated even at zero, while videos appear only
// above zero: 0 and 2 give "0 songs · 2 videos". For the secure list a.mp3, b.OGG and c.mp4, the
// first two count as songs whatever their letter case, which gives "2 songs · 1 videos (secure)".
INSTANTIATE_TEST_SUITE_P(
    Cases, LibrarySummaryTest,
    ::testing::Values(SummaryCase{"empty", library(false, 0, 0), "Library empty — add folders"},
                      SummaryCase{"scanningWinsOverCounts", library(true, 12, 3), "Scanning…"},
                      SummaryCase{"oneSongHasNoSingular", library(false, 1, 0), "1 songs"},
                      SummaryCase{"songsOnly", library(false, 12, 0), "12 songs"},
                      SummaryCase{"songsAndVideos", library(false, 12, 3), "12 songs · 3 videos"},
                      SummaryCase{"noGrouping", library(false, 12345, 0), "12345 songs"},
                      SummaryCase{"videosOnly", library(false, 0, 2), "0 songs · 2 videos"},
                      SummaryCase{"secureEmpty", secure(false, {}), "Secure world empty"},
                      SummaryCase{"secureScanning", secure(true, {"a.mp3"}), "Scanning secure folders…"},
                      // Both audio tiers count as songs; any other extension counts as a video.
                      SummaryCase{"secureMixed", secure(false, {"a.mp3", "b.OGG", "c.mp4"}), "2 songs · 1 videos (secure)"},
                      SummaryCase{"secureOtherFiles", secure(false, {"a.flac", "notes.txt"}), "1 songs · 1 videos (secure)"},
                      SummaryCase{"secureSongsOnly", secure(false, {"a.opus", "b.wav"}), "2 songs (secure)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The subtitle is optional because an absent one and an empty one are separate inputs, though both
// leave out the dash.
struct TransportCase {
    const char* name;
    bool radio;
    const char* title;
    std::optional<QString> subtitle;
    double position;
    double duration;
    QString expected;
};

class TransportTextTest : public ::testing::TestWithParam<TransportCase> {};

TEST_P(TransportTextTest, JoinsTitleSubtitleAndTimes)
{
    const TransportCase& c = GetParam();
    EXPECT_EQ(transportText(c.radio, QString::fromUtf8(c.title), c.subtitle, c.position, c.duration), c.expected);
}

// Seconds are rounded before they are split: 3599.6 becomes 3600 and shows as 1:00:00, and 3725 is
// 3600 + 2 * 60 + 5, so 1:02:05. A negative or NaN time shows as 0:00. Radio leaves the times out,
// whatever the position.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransportTextTest,
    ::testing::Values(TransportCase{"music", false, "Song", QStringLiteral("Artist"), 65, 220, "Song — Artist   1:05 / 3:40"},
                      TransportCase{"musicNoArtist", false, "Song", QStringLiteral(""), 0, 5, "Song   0:00 / 0:05"},
                      TransportCase{"musicAbsentSubtitle", false, "Song", std::nullopt, 3599.6, 3725, "Song   1:00:00 / 1:02:05"},
                      TransportCase{"badTimes", false, "Clip", std::nullopt, -1, std::numeric_limits<double>::quiet_NaN(), "Clip   0:00 / 0:00"},
                      TransportCase{"radioWithStatus", true, "Station", QStringLiteral("Live"), 10, 0, "Station — Live"},
                      TransportCase{"radioWithoutStatus", true, "Station", QStringLiteral(""), 10, 0, "Station"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusBarTextTest, PreparingResumeAndBadgeTexts)
{
    EXPECT_EQ(preparingText(QStringLiteral("Delta")), QStringLiteral("Preparing “Delta”…"));
    // 754.4 rounds to 754, which is 12 * 60 + 34.
    EXPECT_EQ(resumeText(QStringLiteral("Film"), 754.4), QStringLiteral("Film — resume 12:34"));
    // While Secure Mode is on, its own text wins over an error passed along. When it is off the
    // error replaces the hint, and without an error the hint ends with the shortcut.
    EXPECT_TRUE(secureBadgeTooltip(true, QStringLiteral("ignored")).startsWith(QStringLiteral("Secure Mode is ON")));
    EXPECT_EQ(secureBadgeTooltip(false, QStringLiteral("Authentication failed.")), QStringLiteral("Authentication failed."));
    EXPECT_TRUE(secureBadgeTooltip(false, std::nullopt).endsWith(QStringLiteral("(Ctrl+Shift+L)")));
}

} // namespace
