/*
 * Pins down the editor's modes and turns and the single value that holds the user's choices. Modes
 * and turns convert to raw values and back, an unknown raw value giving nullopt. The other tests
 * set fields of EditorChoices and check what is derived from them: the VideoEditOptions for a run,
 * whether a join must re-encode, and the message that tells why a mode can't start yet. Fields
 * that must not matter to a result are tested as well as those that must.
 */
#include "editor/EditorChoices.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace varnel;

TEST(EditorModeTest, RawValuesAreExactAndInTabOrder)
{
    QStringList raws;
    for (EditorMode mode : EditorModes::kAll)
        raws << EditorModes::rawValue(mode);
    EXPECT_EQ(raws, (QStringList{"Audio", "Video", "Trim", "Split", "Crop", "Join"}));
    for (EditorMode mode : EditorModes::kAll)
        EXPECT_EQ(EditorModes::fromRawValue(EditorModes::rawValue(mode)), mode);
    // Matching is exact: a different case, a leading space or an empty string gives no mode rather
    // than a nearby one.
    EXPECT_EQ(EditorModes::fromRawValue("video"), std::nullopt);
    EXPECT_EQ(EditorModes::fromRawValue(" Video"), std::nullopt);
    EXPECT_EQ(EditorModes::fromRawValue(""), std::nullopt);

    // The flags follow the order of kAll, so Audio, Video and Crop apply to every file, while
    // Trim, Split and Join don't.
    std::vector<bool> everyFile;
    for (EditorMode mode : EditorModes::kAll)
        everyFile.push_back(EditorModes::appliesToEveryFile(mode));
    EXPECT_EQ(everyFile, (std::vector<bool>{true, true, false, false, true, false}));
}

TEST(EditorModeTest, TurnsAreTheFourQuarterAngles)
{
    std::vector<int> raws;
    for (EditorTurn turn : EditorTurns::kAll)
        raws.push_back(EditorTurns::rawValue(turn));
    EXPECT_EQ(raws, (std::vector<int>{0, 90, 180, 270}));
    EXPECT_EQ(EditorTurns::fromRawValue(270), EditorTurn::Left);
    // Angles aren't wrapped into range: 360 isn't taken as 0, nor -90 as 270.
    for (int bad : {45, 360, -90, 1})
        EXPECT_EQ(EditorTurns::fromRawValue(bad), std::nullopt) << bad;
}

TEST(EditorChoicesTest, DefaultsAndEquality)
{
    const EditorChoices choices;
    EXPECT_EQ(choices, EditorChoices{});
    // The soundtrack's float default widened, not the double 0.35.
    EXPECT_EQ(choices.musicLevel, 0.3499999940395355);
    EXPECT_NE(choices.musicLevel, 0.35);
    EXPECT_TRUE(choices.lossless);
    EXPECT_EQ(choices.frameMode, EditFrameMode::Space);

    EditorChoices nudged;
    // The smallest possible step of a double already makes two choices unequal, so the comparison
    // uses no tolerance.
    nudged.musicLevel = std::nextafter(nudged.musicLevel, 1.0);
    EXPECT_NE(nudged, choices);

    EditorChoices withMusic;
    withMusic.music = EditorMusicTrack::own("/m/a.mp3");
    EditorChoices sameMusic;
    sameMusic.music = EditorMusicTrack::own("/m/a.mp3");
    EXPECT_EQ(withMusic, sameMusic);
    sameMusic.music = EditorMusicTrack::own("/m/b.mp3");
    EXPECT_NE(withMusic, sameMusic);
}

TEST(EditorChoicesTest, MusicTracksCompareAndHashByCaseAndPayload)
{
    const MusicTrack track = MusicLibrary::tracks().first();
    // Differs from the first track in its credit alone, which shows that equality covers the whole
    // track and not just its id.
    MusicTrack otherCredit = track;
    otherCredit.credit = "someone else";
    EXPECT_EQ(EditorMusicTrack::bundled(track), EditorMusicTrack::bundled(track));
    EXPECT_NE(EditorMusicTrack::bundled(track), EditorMusicTrack::bundled(otherCredit));
    // The same text in the other case: a user's file whose path happens to equal a bundled track's
    // id is still a different choice.
    EXPECT_NE(EditorMusicTrack::bundled(track), EditorMusicTrack::own(track.id));
    EXPECT_EQ(qHash(EditorMusicTrack::bundled(track)), qHash(EditorMusicTrack::bundled(track)));
    EXPECT_EQ(qHash(EditorMusicTrack::own("/a")), qHash(EditorMusicTrack::own("/a")));
    // Three values go in and two remain, as the second "/a" equals the first in both hash and
    // comparison.
    QSet<EditorMusicTrack> set{EditorMusicTrack::own("/a"), EditorMusicTrack::own("/a"),
                               EditorMusicTrack::bundled(track)};
    EXPECT_EQ(set.size(), 2);
}

TEST(EditorChoicesTest, VideoEditOptionsCarryTheChoices)
{
    EditorChoices choices;
    choices.codec = EditCodec::Hevc;
    choices.container = EditContainer::Mkv;
    choices.quality = EditQuality::High;
    choices.resolution = EditResolution::P720;
    // Set apart from resolution, so the checks below can tell which of the two was used.
    choices.joinResolution = EditResolution::P480;
    choices.frame = EditFrame::Portrait;
    choices.frameMode = EditFrameMode::Fill;
    choices.musicMode = Soundtrack::Mode::Mix;
    choices.music = EditorMusicTrack::own("/music/own.m4a");
    choices.musicLevel = 0.5;

    const VideoEditOptions edit = choices.videoEditOptions({}, false);
    EXPECT_EQ(edit.codec, EditCodec::Hevc);
    EXPECT_EQ(edit.container, EditContainer::Mkv);
    EXPECT_EQ(edit.quality, EditQuality::High);
    EXPECT_EQ(edit.resolution, EditResolution::P720);
    EXPECT_EQ(edit.frame, EditFrame::Portrait);
    EXPECT_EQ(edit.frameMode, EditFrameMode::Fill);
    EXPECT_EQ(edit.soundtrack.mode, Soundtrack::Mode::Mix);
    EXPECT_EQ(edit.soundtrack.music, QString("/music/own.m4a"));
    // 0.5 has an exact float form, so narrowing the double level loses nothing and plain equality
    // holds.
    EXPECT_EQ(edit.soundtrack.musicVolume, 0.5f);
    EXPECT_TRUE(edit.soundtrack.mutedClips.empty());

    // The second argument picks joinResolution over resolution, here 480 instead of 720. The set
    // holds the positions of the muted clips and reaches the soundtrack as given.
    const VideoEditOptions join = choices.videoEditOptions({0, 2}, true);
    EXPECT_EQ(join.resolution, EditResolution::P480);
    EXPECT_EQ(join.soundtrack.mutedClips, (std::set<int>{0, 2}));

    // Sound back to Original keeps the chosen music but hands over no file.
    choices.musicMode = Soundtrack::Mode::Original;
    EXPECT_TRUE(choices.music.has_value());
    EXPECT_EQ(choices.videoEditOptions({}, false).soundtrack.music, std::nullopt);

    // Replace without music is passed on unchanged; problem() is what stops the run.
    choices.musicMode = Soundtrack::Mode::Replace;
    choices.music.reset();
    const VideoEditOptions replace = choices.videoEditOptions({}, false);
    EXPECT_EQ(replace.soundtrack.mode, Soundtrack::Mode::Replace);
    EXPECT_EQ(replace.soundtrack.music, std::nullopt);
}

TEST(EditorChoicesTest, DefaultMusicLevelReachesTheSoundtrackUnchanged)
{
    // The level starts as a float, is kept as a double and is narrowed again here; widening is
    // exact, so the trip returns the very same float.
    EXPECT_EQ(EditorChoices{}.videoEditOptions({}, false).soundtrack.musicVolume, Soundtrack::defaultMusicVolume);
}

// Each row starts from fresh defaults, so its result comes from its own change alone. The last
// four rows cover choices that must not force a join to re-encode: the Video tab's resolution, the
// fill mode by itself, the crop fields, and the audio format with the lossless switch.
TEST(EditorChoicesTest, JoinNeedsReencodeFromAnyChangedJoinChoice)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        void (*change)(EditorChoices&);
        // Muted clips aren't a field of EditorChoices, so they are passed to joinNeedsReencode()
        // separately; one muted clip is enough to need a re-encode with all else at its default.
        std::set<int> muted;
        bool expected;
    };
    const Case cases[] = {
        {"defaults", [](EditorChoices&) {}, {}, false},
        {"one muted clip", [](EditorChoices&) {}, {1}, true},
        {"portrait frame", [](EditorChoices& c) { c.frame = EditFrame::Portrait; }, {}, true},
        {"music mix", [](EditorChoices& c) { c.musicMode = Soundtrack::Mode::Mix; }, {}, true},
        {"hevc", [](EditorChoices& c) { c.codec = EditCodec::Hevc; }, {}, true},
        {"mov", [](EditorChoices& c) { c.container = EditContainer::Mov; }, {}, true},
        {"join 720p", [](EditorChoices& c) { c.joinResolution = EditResolution::P720; }, {}, true},
        {"small", [](EditorChoices& c) { c.quality = EditQuality::Small; }, {}, true},
        {"video 720p only", [](EditorChoices& c) { c.resolution = EditResolution::P720; }, {}, false},
        {"fill", [](EditorChoices& c) { c.frameMode = EditFrameMode::Fill; }, {}, false},
        {"crop fields", [](EditorChoices& c) { c.shape = CropShape::Square; c.turn = EditorTurn::Left; c.addSpace = true; }, {}, false},
        {"audio and lossless", [](EditorChoices& c) { c.audioFormat = AudioConvertFormat::Wav; c.lossless = false; }, {}, false},
    };
    for (const Case& test : cases) {
        EditorChoices choices;
        test.change(choices);
        EXPECT_EQ(choices.joinNeedsReencode(test.muted), test.expected) << test.name;
    }
}

// Which fields count depends on the mode. A mix without music stops Video and Join but not Audio,
// Trim or Split, and Crop needs a shape or a turn, either one being enough. A nullopt means
// nothing stands in the way.
TEST(EditorChoicesTest, ProblemByMode)
{
    const QString noMusic = "Choose a music track, or set Sound to Original.";
    const QString noCrop = "Choose a shape or a turn.";

    EditorChoices mixWithout;
    mixWithout.musicMode = Soundtrack::Mode::Mix;
    // Copied once the mix is set, so the music track is the only difference between the two.
    EditorChoices mixWithOwn = mixWithout;
    mixWithOwn.music = EditorMusicTrack::own("/m/own.mp3");
    EditorChoices turnOnly;
    turnOnly.turn = EditorTurn::Right;
    EditorChoices shapeOnly;
    shapeOnly.shape = CropShape::Phone;

    struct Case {
        const char* name;
        EditorChoices choices;
        EditorMode mode;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"video defaults", {}, EditorMode::Video, std::nullopt},
        {"video mix without music", mixWithout, EditorMode::Video, noMusic},
        {"join mix without music", mixWithout, EditorMode::Join, noMusic},
        {"video mix with own music", mixWithOwn, EditorMode::Video, std::nullopt},
        {"audio ignores music", mixWithout, EditorMode::Audio, std::nullopt},
        {"trim ignores music", mixWithout, EditorMode::Trim, std::nullopt},
        {"split ignores music", mixWithout, EditorMode::Split, std::nullopt},
        {"crop defaults", {}, EditorMode::Crop, noCrop},
        {"crop with a turn only", turnOnly, EditorMode::Crop, std::nullopt},
        {"crop with a shape only", shapeOnly, EditorMode::Crop, std::nullopt},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.choices.problem(test.mode), test.expected) << test.name;
}
