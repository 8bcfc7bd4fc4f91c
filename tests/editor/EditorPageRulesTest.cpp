/*
 * Checks the editor page's wording rules and launch switches without building the page. Each rule
 * row goes through a real EditorModel: lengths are registered first, then files, mode and an
 * optional change are applied, and three functions read the finished model. Whether ffmpeg is
 * there reaches the rules as a plain flag, not through the model. The switch rows take a shorter
 * path, from an argument list straight to EditorPageSwitches::read and the fields it fills.
 */
#include "editor/EditorPageSwitches.h"
#include "editor/EditorModel.h"
#include "editor/EditorPageRules.h"

#include "EditorViewsFixture.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Rows are filled by position, so a field added in the middle shifts the values of the rows below.
// The defaults of hasFFmpeg and setUp don't shorten a row, because the expected reason and texts
// come after them.
struct RuleCase {
    const char* name;
    QStringList files;
    EditorMode mode;
    bool hasFFmpeg = true;
    // Runs once the files are listed and the mode is set, so it changes a filled model. A row's {}
    // leaves it empty and the test skips it, as calling an empty std::function throws.
    std::function<void(EditorModel&)> setUp = {};
    std::optional<QString> reason;
    QString title;
    QString saveRule;
};

class EditorPageRulesTest : public testing::TestWithParam<RuleCase> {};

const QString kLength = QStringLiteral("Waiting for the clip's length…");

} // namespace

TEST_P(EditorPageRulesTest, ReasonTitleAndSaveRuleFollowTheModel)
{
    const RuleCase& c = GetParam();
    test::EditorFacts facts;
    // The 60 seconds are registered before addFiles(), so the model finds a length when it asks
    // for the file's facts.
    for (const QString& file : c.files)
        facts.set(file, 60);
    EditorModel model(facts.services());
    model.addFiles(c.files);
    model.setMode(c.mode);
    if (c.setUp)
        c.setUp(model);
    // Title and save rule are compared even where a reason blocks the action: “Join 1 Files” still
    // stands beside “Add at least two files to join.”
    EXPECT_EQ(EditorPageRules::disabledReason(model, c.hasFFmpeg), c.reason);
    EXPECT_EQ(EditorPageRules::actionTitle(model), c.title);
    EXPECT_EQ(EditorPageRules::saveRuleText(model), c.saveRule);
}

const QString kConverted = QStringLiteral("New files beside the originals: “name (converted).%1”.");
// The row that expects this has no split point either, so it shows the missing engine being
// reported ahead of the mode's own reason.
const QString kEngine = QStringLiteral("Converting uses the ffmpeg engine — install it from Tools in the status bar.");

// No split point makes 1 part, two make 3. A join is named after the first file but typed by the
// whole list: a.mp3 with b.flac gives “a (joined).m4a”, with b.mp4 “a (joined).mp4”. Five audio
// files give “Convert 5 Files”, but plain “Convert” once applying to all is off. The lambda at the
// end makes each name part of a test name, so names must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorPageRulesTest,
    testing::Values(
        RuleCase{"empty", {}, EditorMode::Video, true, {}, QStringLiteral("Add files to begin."), "Convert", kConverted.arg("mp4")},
        // No files is reported before the missing engine.
        RuleCase{"emptyNoEngine", {}, EditorMode::Join, false, {}, QStringLiteral("Add files to begin."), "Join 0 Files", ""},
        RuleCase{"noEngine", {"/m/a.mp4"}, EditorMode::Split, false, {}, kEngine, "Split into 1 Parts",
                 "1 new files, “name part 1”, “name part 2” and so on. The original stays."},
        RuleCase{"joinOne", {"/m/a.mp4"}, EditorMode::Join, true, {}, QStringLiteral("Add at least two files to join."),
                 "Join 1 Files", "One “a (joined).mp4” beside the first file."},
        RuleCase{"joinMixed", {"/m/a.mp3", "/m/b.mp4"}, EditorMode::Join, true, {},
                 QStringLiteral("Join audio with audio, video with video — this list mixes both."), "Join 2 Files",
                 "One “a (joined).mp4” beside the first file."},
        RuleCase{"joinAudio", {"/m/a.mp3", "/m/b.flac"}, EditorMode::Join, true, {}, std::nullopt, "Join 2 Files",
                 "One “a (joined).m4a” beside the first file."},
        RuleCase{"joinHoliday", {"/m/Holiday.mov", "/m/Trip.mkv"}, EditorMode::Join, true, {}, std::nullopt, "Join 2 Files",
                 "One “Holiday (joined).mp4” beside the first file."},
        RuleCase{"splitNoPoint", {"/m/a.mp4"}, EditorMode::Split, true, {}, QStringLiteral("Add a split point first."),
                 "Split into 1 Parts", "1 new files, “name part 1”, “name part 2” and so on. The original stays."},
        RuleCase{"splitTwo", {"/m/a.mp4"}, EditorMode::Split, true,
                 [](EditorModel& m) {
                     // The choices are copied, one field is changed and the whole set is handed
                     // back, which leaves the other choices as the model had them.
                     m.setChoices([&] { auto c = m.choices(); c.lossless = false; return c; }());
                     // Points at 10 and 20 seconds cut the 60-second clip into 0–10, 10–20 and
                     // 20–60, the three parts in the title.
                     m.addSplit(10);
                     m.addSplit(20);
                 },
                 std::nullopt, "Split into 3 Parts", "3 new files, “name part 1”, “name part 2” and so on. The original stays."},
        RuleCase{"trimNoLength", {"/m/a.mp4"}, EditorMode::Trim, true, [](EditorModel& m) { m.setTrim(std::nullopt); }, kLength,
                 "Trim This File", "Saved as “name (trimmed)” beside the original."},
        RuleCase{"cropOriginalTurn", {"/m/a.mp4", "/m/b.mp4"}, EditorMode::Crop, true,
                 [](EditorModel& m) { m.setChoices([&] { auto c = m.choices(); c.turn = EditorTurn::Right; return c; }()); },
                 std::nullopt, "Save Rotated Copy", "New files beside the originals. The originals stay."},
        RuleCase{"cropNothing", {"/m/a.mp4"}, EditorMode::Crop, true, {}, QStringLiteral("Choose a shape or a turn."),
                 "Save Rotated Copy", "New files beside the originals. The originals stay."},
        RuleCase{"cropSquareMany", {"/m/a.mp4", "/m/b.mp4"}, EditorMode::Crop, true,
                 [](EditorModel& m) { m.setChoices([&] { auto c = m.choices(); c.shape = CropShape::Square; return c; }()); },
                 std::nullopt, "Crop 2 Files", "New files beside the originals. The originals stay."},
        RuleCase{"audioOneTarget", {"/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3", "/m/5.mp3"}, EditorMode::Audio, true,
                 [](EditorModel& m) { m.setApplyToAll(false); }, std::nullopt, "Convert", kConverted.arg("mp3")},
        RuleCase{"audioAllFlac", {"/m/1.mp3", "/m/2.mp3", "/m/3.mp3", "/m/4.mp3", "/m/5.mp3"}, EditorMode::Audio, true,
                 [](EditorModel& m) { m.setChoices([&] { auto c = m.choices(); c.audioFormat = AudioConvertFormat::Flac; return c; }()); },
                 std::nullopt, "Convert 5 Files", kConverted.arg("flac")},
        RuleCase{"audioMp3Low", {"/m/1.wav"}, EditorMode::Audio, true,
                 [](EditorModel& m) { m.setChoices([&] { auto c = m.choices(); c.audioFormat = AudioConvertFormat::Mp3_128; return c; }()); },
                 std::nullopt, "Convert", kConverted.arg("mp3")},
        RuleCase{"videoMkvMusicMissing", {"/m/a.mp4"}, EditorMode::Video, true,
                 [](EditorModel& m) {
                     m.setChoices([&] {
                         auto c = m.choices();
                         c.container = EditContainer::Mkv;
                         // Mixing needs a music track and none is chosen, so this blocks the
                         // action although the file and the engine are there.
                         c.musicMode = Soundtrack::Mode::Mix;
                         return c;
                     }());
                 },
                 QStringLiteral("Choose a music track, or set Sound to Original."), "Convert", kConverted.arg("mkv")}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

namespace {

struct SwitchCase {
    const char* name;
    QStringList arguments;
    // True once the fixture switch is there, even with no path after it. A snapshot switch
    // followed by a folder turns it false again.
    bool apply;
    QStringList fixtures;
    // Stays std::nullopt when the mode's name is missing or in the wrong case, and also when the
    // switches aren't applied.
    std::optional<EditorMode> mode;
};

class EditorPageSwitchesTest : public testing::TestWithParam<SwitchCase> {};

} // namespace

TEST_P(EditorPageSwitchesTest, ReadsFixturesAndModeUnlessSnapshotting)
{
    const SwitchCase& c = GetParam();
    const EditorPageSwitches switches = EditorPageSwitches::read(QStringList{"/usr/bin/varnel"} + c.arguments);
    EXPECT_EQ(switches.apply, c.apply);
    EXPECT_EQ(switches.fixtures, c.fixtures);
    EXPECT_EQ(switches.mode, c.mode);
}

// Paths are gathered up to the next switch, so “-editor-fixture -editor-mode Trim” yields no files
// but still the mode Trim. The two switches may come in either order, and of two modes the first
// counts. Empty paths are dropped and the rest tidied: “/v/x/../a.mp4” becomes “/v/a.mp4”.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorPageSwitchesTest,
    testing::Values(
        SwitchCase{"fixtureAndMode", {"-editor-fixture", "/v/a.mp4", "/v/b.mkv", "-editor-mode", "Split"}, true,
                   {"/v/a.mp4", "/v/b.mkv"}, EditorMode::Split},
        SwitchCase{"lowerCaseMode", {"-editor-fixture", "/v/a.mp4", "-editor-mode", "split"}, true, {"/v/a.mp4"}, std::nullopt},
        SwitchCase{"modeWithoutFixture", {"-editor-mode", "Split"}, false, {}, std::nullopt},
        SwitchCase{"fixtureLast", {"-editor-fixture"}, true, {}, std::nullopt},
        SwitchCase{"modeLast", {"-editor-fixture", "/v/a.mp4", "-editor-mode"}, true, {"/v/a.mp4"}, std::nullopt},
        SwitchCase{"modeBeforeFixture", {"-editor-mode", "Join", "-editor-fixture", "/v/a.mp4"}, true, {"/v/a.mp4"}, EditorMode::Join},
        SwitchCase{"firstModeOnly", {"-editor-fixture", "-editor-mode", "Trim", "-editor-mode", "Crop"}, true, {}, EditorMode::Trim},
        SwitchCase{"standardisedPaths", {"-editor-fixture", "/v/x/../a.mp4", "", "/v//b.mp4"}, true, {"/v/a.mp4", "/v/b.mp4"},
                   std::nullopt},
        SwitchCase{"snapshot", {"-editor-snapshot", "/tmp/out", "-editor-fixture", "/v/a.mp4", "-editor-mode", "Split"}, false, {},
                   std::nullopt},
        // The switch without a folder is no snapshot run.
        SwitchCase{"snapshotLast", {"-editor-fixture", "/v/a.mp4", "-editor-snapshot"}, true, {"/v/a.mp4"}, std::nullopt},
        SwitchCase{"caseSensitiveSwitch", {"-Editor-Fixture", "/v/a.mp4"}, false, {}, std::nullopt}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST(EditorPageSwitchesTest, RelativeFixturesBecomeAbsolute)
{
    // Kept out of the table because the expected path depends on the folder the test runs in, so
    // it is worked out at run time.
    const EditorPageSwitches switches = EditorPageSwitches::read({"varnel", "-editor-fixture", "clips/a.mp4"});
    EXPECT_EQ(switches.fixtures, QStringList{QDir::current().absoluteFilePath("clips/a.mp4")});
}
