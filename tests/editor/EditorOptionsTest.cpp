/*
 * Tests the panel of option cards together with a real model and a preview that runs on a test
 * player. Input goes one way, from a clicked chip, menu, slider or button through the panel into
 * the model's choices, cuts or trim range; the tests then read both the model and the texts on the
 * cards. The other way is covered too: a change written straight to the model has to show up in
 * the widgets. Cards are found by title and widgets by object name, so renaming either breaks the
 * lookups here.
 */
#include "editor/EditorCard.h"
#include "editor/EditorChips.h"
#include "editor/EditorModel.h"
#include "editor/EditorOptions.h"
#include "editor/EditorPreview.h"
#include "editor/EditorSplitRow.h"
#include "platform/media/TestPlayer.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>

using namespace varnel;

namespace {

// Files whose facts arrive at once: each listed file has the given length, 1 MB a second on
// disk, a 1280 × 720 picture and the given key frames.
struct Clips {
    QHash<QString, double> durations;
    QList<double> keyframes;

    // The callbacks capture this object's address, so it has to stay in place and outlive the
    // model that holds them.
    EditorModel::Services services() const
    {
        EditorModel::Services s;
        // A path that is not listed has length 0 and so size 0; a listed length of 10 gives
        // 10,000,000 bytes.
        s.fileSize = [this](const QString& path, auto done) { done(std::int64_t(durations.value(path) * 1'000'000)); };
        s.mediaFacts = [this](const QString& path, EditorModel::Services::FactsDone done) {
            done(durations.value(path), PictureSize{1280, 720});
        };
        s.probeSource = [](const QString&, EditorModel::Services::SourceDone done) { done(std::nullopt); };
        s.readKeyframes = [this](const QString&, EditorModel::Services::KeyframesDone done) { done(keyframes); };
        s.listFolders = [](const QStringList&, EditorModel::Services::FilesDone done) { done({}); };
        return s;
    }
};

// Keeps the preview's system services and swaps the player factory, so playback calls land in a
// TestPlayer that records them.
EditorPreview::Services testPlayer()
{
    EditorPreview::Services s = EditorPreview::Services::system();
    s.makePlayer = [] { return std::make_unique<media::TestPlayer>(); };
    return s;
}

// A model, a preview on a test player and the panel over them.
struct Panel {
    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The model's services point into clips, and options is built over model and preview,
    // so each has to exist before its user and go after it.
    Clips clips;
    EditorModel model;
    EditorPreview preview;
    EditorOptions options;

    // Without arguments the panel has no files, which is how the no-file case is tested.
    explicit Panel(QHash<QString, double> durations = {}, QList<double> keyframes = {})
        : clips{std::move(durations), std::move(keyframes)}
        , model(clips.services())
        , preview(testPlayer())
        , options(model, preview)
    {
        // The keys come out of a QHash in no fixed order, so do not let a test depend on the order
        // in which the files are added.
        model.addFiles(clips.durations.keys());
    }

    void setMode(EditorMode mode) { model.setMode(mode); }
    // Takes a copy of the choices, changes it and writes the whole set back, so fields the
    // callback leaves alone keep their values. It stands for a change that does not come from the
    // panel's own widgets.
    void edit(const std::function<void(EditorChoices&)>& change)
    {
        EditorChoices choices = model.choices();
        change(choices);
        model.setChoices(choices);
    }
    // Looks the title up afresh on each call. After a mode change the same title, such as Output,
    // can therefore give a different card. Null means that the current mode shows no card of that
    // title.
    EditorCard* card(const QString& title) const
    {
        for (EditorCard* card : options.cards()) {
            if (card->title() == title)
                return card;
        }
        return nullptr;
    }
    // Searches the whole tree below the card. A missing card, an unknown name and a widget of
    // another type all give null, so a test can also use it to prove that something is absent.
    template <typename W>
    W* in(const QString& cardTitle, const QString& name) const
    {
        EditorCard* shown = card(cardTitle);
        return shown ? shown->findChild<W*>(name) : nullptr;
    }
    // A missing label gives a text that no card shows, so it fails a comparison visibly instead of
    // passing for an empty label.
    QString text(const QString& cardTitle, const QString& name) const
    {
        auto* label = in<QLabel>(cardTitle, name);
        return label ? label->text() : QStringLiteral("<missing>");
    }
    // Shown within its card (the panel itself is never put on screen).
    bool shows(const QString& cardTitle, const QString& name) const
    {
        EditorCard* shown = card(cardTitle);
        auto* widget = shown ? shown->findChild<QWidget*>(name) : nullptr;
        if (!widget)
            return false;
        // A row may be hidden through a container around it, so each ancestor up to the card is
        // asked. isHidden() tells whether a widget was hidden itself; isVisible() would be false
        // throughout, because the panel is never shown.
        for (QWidget* w = widget; w != shown; w = w->parentWidget()) {
            if (w->isHidden())
                return false;
        }
        return true;
    }
    // Unlike text(), the chip helpers need the card and the row to exist, so set the right mode
    // before calling them.
    QStringList chipTitles(const QString& cardTitle, const QString& name) const
    {
        QStringList titles;
        for (EditorChip* chip : in<EditorChips>(cardTitle, name)->chips())
            titles << chip->text();
        return titles;
    }
    // Clicks the first chip with this exact text, taking the same path as a user's click. An
    // unknown title fails the test but lets it run on.
    void clickChip(const QString& cardTitle, const QString& name, const QString& title) const
    {
        for (EditorChip* chip : in<EditorChips>(cardTitle, name)->chips()) {
            if (chip->text() == title) {
                chip->click();
                return;
            }
        }
        ADD_FAILURE() << "no chip " << title.toStdString();
    }
    // An empty string means that no chip of the row is selected.
    QString selectedChip(const QString& cardTitle, const QString& name) const
    {
        auto* row = in<EditorChips>(cardTitle, name);
        const auto at = row->selectedIndex();
        return at ? row->chips().at(*at)->text() : QString();
    }
    // The cast holds because testPlayer() makes the preview create a TestPlayer; with another
    // factory it would be invalid.
    media::TestPlayer& player() { return static_cast<media::TestPlayer&>(preview.player()); }
};

// Joins title and trailing text, for example "Split points | 1 part", so one list comparison
// covers the cards, their order and their trailing texts.
QStringList titles(const QList<EditorCard*>& cards)
{
    QStringList list;
    for (EditorCard* card : cards)
        list << card->title() + (card->trailing() ? QStringLiteral(" | ") + *card->trailing() : QString());
    return list;
}

} // namespace

TEST(EditorOptionsTest, EachModeShowsItsCardsInOrder)
{
    Panel panel({{"/m/a.mp4", 10}, {"/m/b.mp4", 20}});
    const std::vector<std::pair<EditorMode, QStringList>> cases = {
        {EditorMode::Audio, {"Output"}},
        {EditorMode::Video, {"Output", "Frame", "Music"}},
        {EditorMode::Trim, {"Trim"}},
        {EditorMode::Split, {"Split points | 1 part"}},
        {EditorMode::Crop, {"Crop", "Turn"}},
        {EditorMode::Join, {"Clips | 2 · top to bottom", "Output", "Frame", "Music"}},
    };
    // One panel goes through the modes in turn, so cards left over from the previous mode would
    // show up as a mismatch.
    for (const auto& [mode, expected] : cases) {
        panel.setMode(mode);
        EXPECT_EQ(titles(panel.options.cards()), expected) << EditorModes::rawValue(mode).toStdString();
    }
    // Each mode's Output is its own form.
    panel.setMode(EditorMode::Audio);
    EXPECT_NE(panel.in<QComboBox>("Output", "format-picker"), nullptr);
    panel.setMode(EditorMode::Join);
    // The same lookup succeeded in Audio mode, so null here shows that Join uses another form
    // under the same title.
    EXPECT_EQ(panel.in<QComboBox>("Output", "format-picker"), nullptr);
    EXPECT_EQ(panel.in<QComboBox>("Output", "size-picker")->count(), 3);

    panel.setMode(EditorMode::Split);
    panel.model.addSplit(4);
    EXPECT_EQ(panel.card("Split points")->trailing(), QString("2 parts"));
    // The argument counts split points, and n points make n + 1 parts: 0 gives "1 part" and 3
    // gives "4 parts".
    EXPECT_EQ(EditorOptions::partCountText(0), "1 part");
    EXPECT_EQ(EditorOptions::partCountText(3), "4 parts");
}

TEST(EditorOptionsTest, StartsFromTheModelsChoices)
{
    Panel panel({{"/m/a.mp4", 10}});
    // No mode is set, so this also fixes which cards a new model starts with: Output with video
    // settings, Frame and Music.
    EXPECT_EQ(panel.selectedChip("Output", "quality-chips"), "Same as source");
    EXPECT_EQ(panel.selectedChip("Output", "codec-chips"), "H.264");
    EXPECT_EQ(panel.chipTitles("Output", "container-chips"), (QStringList{"MP4", "MOV", "MKV"}));
    EXPECT_EQ(panel.selectedChip("Output", "container-chips"), "MP4");
    EXPECT_EQ(panel.in<QComboBox>("Output", "size-picker")->currentText(), "Original");
    EXPECT_EQ(panel.selectedChip("Frame", "frame-chips"), "Auto");
    EXPECT_EQ(panel.text("Frame", "frame-caption"), "Auto keeps each video's own shape.");
    EXPECT_FALSE(panel.shows("Frame", "frame-mode-chips"));
    EXPECT_EQ(panel.selectedChip("Music", "sound-chips"), "Original");
    EXPECT_FALSE(panel.shows("Music", "track"));
    EXPECT_FALSE(panel.shows("Music", "level"));
    EXPECT_FALSE(panel.shows("Music", "music-caption"));

    panel.setMode(EditorMode::Audio);
    auto* formats = panel.in<QComboBox>("Output", "format-picker");
    ASSERT_EQ(formats->count(), 6);
    EXPECT_EQ(formats->currentText(), "MP3 · 320 kbps");
    // The position in the menu is what selects a format. Other tests activate entries 4 and 5 by
    // number, so a new order here has to be carried over to them.
    EXPECT_EQ(formats->itemText(3), "AAC (m4a) · 256 kbps");
    EXPECT_EQ(formats->itemText(5), "WAV (uncompressed)");
}

TEST(EditorOptionsTest, ChipsAndMenusWriteTheirChoice)
{
    Panel panel({{"/m/a.mp4", 10}});
    panel.clickChip("Output", "quality-chips", "Higher quality");
    panel.clickChip("Output", "codec-chips", "HEVC");
    panel.clickChip("Output", "container-chips", "MKV");
    EXPECT_EQ(panel.model.choices().quality, EditQuality::High);
    EXPECT_EQ(panel.model.choices().codec, EditCodec::Hevc);
    EXPECT_EQ(panel.model.choices().container, EditContainer::Mkv);
    EXPECT_EQ(panel.selectedChip("Output", "quality-chips"), "Higher quality");
    // The selected chip again: the value stays.
    panel.clickChip("Output", "quality-chips", "Higher quality");
    EXPECT_EQ(panel.model.choices().quality, EditQuality::High);
    // A change made elsewhere moves the mark.
    panel.edit([](EditorChoices& c) { c.quality = EditQuality::Small; });
    EXPECT_EQ(panel.selectedChip("Output", "quality-chips"), "Smaller file");

    auto* size = panel.in<QComboBox>("Output", "size-picker");
    EXPECT_EQ(size->count(), 4);
    // activated is the signal QComboBox sends when a user picks an entry; setCurrentIndex() does
    // not send it. Entry 2 is 720p.
    emit size->activated(2);
    EXPECT_EQ(panel.model.choices().resolution, EditResolution::P720);
    // Video and Join keep separate sizes, so a pick in one must not reach the other.
    EXPECT_EQ(panel.model.choices().joinResolution, EditResolution::Original);

    panel.setMode(EditorMode::Audio);
    emit panel.in<QComboBox>("Output", "format-picker")->activated(4);
    EXPECT_EQ(panel.model.choices().audioFormat, AudioConvertFormat::Flac);

    panel.setMode(EditorMode::Crop);
    EXPECT_EQ(panel.chipTitles("Crop", "shape-chips"), (QStringList{"Original", "9:16", "16:9", "1:1", "4:5", "4:3"}));
    EXPECT_EQ(panel.chipTitles("Turn", "turn-chips"), (QStringList{"None", "Right", "180°", "Left"}));
    panel.clickChip("Turn", "turn-chips", "180°");
    EXPECT_EQ(panel.model.choices().turn, EditorTurn::UpsideDown);
    // No chip of the panel is ever disabled.
    for (EditorChips* row : panel.options.findChildren<EditorChips*>()) {
        for (EditorChip* chip : row->chips())
            EXPECT_TRUE(chip->isEnabled()) << chip->text().toStdString();
    }
}

TEST(EditorOptionsTest, FrameRowsFollowTheShape)
{
    Panel panel({{"/m/a.mp4", 10}});
    // The default shape, Auto, hides the mode row. Choosing a real shape reveals it with the mode
    // that was stored all along.
    panel.clickChip("Frame", "frame-chips", "Portrait");
    EXPECT_TRUE(panel.shows("Frame", "frame-mode-chips"));
    EXPECT_EQ(panel.selectedChip("Frame", "frame-mode-chips"), "Keep size · add space");
    EXPECT_EQ(panel.text("Frame", "frame-caption"),
              "The picture stays whole at its own size with black space around it. Never enlarged.");
    panel.clickChip("Frame", "frame-mode-chips", "Fill screen");
    EXPECT_EQ(panel.text("Frame", "frame-caption"), "The picture is cut to fill the screen. Sharpest, smallest file.");
    panel.clickChip("Frame", "frame-chips", "Auto");
    EXPECT_FALSE(panel.shows("Frame", "frame-mode-chips"));
    // Hiding the row does not reset the mode. Fill stays in the choices, and that is why it is
    // already selected when Join picks a shape below.
    EXPECT_EQ(panel.model.choices().frameMode, EditFrameMode::Fill);
    // Join shows the same card, bound to the same fields.
    panel.setMode(EditorMode::Join);
    panel.clickChip("Frame", "frame-chips", "Landscape");
    EXPECT_EQ(panel.model.choices().frame, EditFrame::Landscape);
    EXPECT_EQ(panel.selectedChip("Frame", "frame-mode-chips"), "Fill screen");
}

TEST(EditorOptionsTest, CropSpaceRowFollowsTheShape)
{
    Panel panel({{"/m/a.mp4", 10}});
    panel.setMode(EditorMode::Crop);
    // With the original shape there is nothing to cut or pad, so neither the row nor its caption
    // appears.
    EXPECT_FALSE(panel.shows("Crop", "space-chips"));
    EXPECT_FALSE(panel.shows("Crop", "crop-caption"));
    panel.clickChip("Crop", "shape-chips", "9:16");
    EXPECT_EQ(panel.model.choices().shape, CropShape::Phone);
    EXPECT_EQ(panel.selectedChip("Crop", "space-chips"), "Cut");
    EXPECT_EQ(panel.text("Crop", "crop-caption"), "Cuts the picture to the shape, from the centre.");
    panel.clickChip("Crop", "space-chips", "Add space");
    EXPECT_EQ(panel.text("Crop", "crop-caption"), "Keeps the whole picture and adds black space to reach the shape.");
    panel.clickChip("Crop", "shape-chips", "Original");
    EXPECT_FALSE(panel.shows("Crop", "space-chips"));
    // The hidden row keeps its value, so going back to another shape would still add space.
    EXPECT_TRUE(panel.model.choices().addSpace);
    // The result line does not depend on the shape, unlike the two rows above it.
    EXPECT_TRUE(panel.shows("Crop", "result"));
}

TEST(EditorOptionsTest, MusicRowsFollowTheSoundMode)
{
    Panel panel({{"/m/a.mp4", 10}});
    // The spy is attached before the first click, so the zero count further down covers the switch
    // to Replace.
    QSignalSpy sheet(&panel.options, &EditorOptions::musicSheetRequested);
    panel.clickChip("Music", "sound-chips", "Replace");
    EXPECT_TRUE(panel.shows("Music", "track"));
    EXPECT_FALSE(panel.shows("Music", "level"));
    EXPECT_EQ(panel.text("Music", "music-caption"), "Replaces the video's sound, looped to its length, faded in and out.");
    // This pointer is used until the end of the test, across changes of mode, track and level. The
    // panel has to update the button in place; a rebuilt card would leave the pointer dangling.
    auto* track = panel.in<QAbstractButton>("Music", "track");
    EXPECT_EQ(track->text(), "Choose music…");
    EXPECT_EQ(sheet.count(), 0); // choosing Replace opens nothing
    track->click();
    EXPECT_EQ(sheet.count(), 1);
    // The click merely asks for the sheet. The track stays unset until something writes one.
    EXPECT_EQ(panel.model.choices().music, std::nullopt);

    panel.clickChip("Music", "sound-chips", "Mix");
    EXPECT_TRUE(panel.shows("Music", "level"));
    // The default is the soundtrack's single-precision 0.35, just under 0.35 as a double.
    EXPECT_EQ(panel.text("Music", "level-text"), "34 %");
    EXPECT_EQ(panel.text("Music", "music-caption"),
              "Plays under the video's own sound, looped to its length, faded in and out.");

    const MusicTrack first = MusicLibrary::tracks().first();
    panel.edit([&](EditorChoices& c) { c.music = EditorMusicTrack::bundled(first); });
    EXPECT_EQ(track->text(), first.mood);
    panel.edit([](EditorChoices& c) { c.music = EditorMusicTrack::own("/music/Long Walk.final.mp3"); });
    // An own file is shown without its last suffix alone: "Long Walk.final.mp3" loses ".mp3" and
    // keeps ".final".
    EXPECT_EQ(track->text(), "Long Walk.final");
    panel.edit([](EditorChoices& c) { c.music.reset(); });
    EXPECT_EQ(track->text(), "Choose music…");

    // Original keeps the track and level for a return to Mix.
    panel.edit([](EditorChoices& c) {
        c.music = EditorMusicTrack::own("/music/Song.mp3");
        c.musicLevel = 0.5;
    });
    panel.clickChip("Music", "sound-chips", "Original");
    EXPECT_FALSE(panel.shows("Music", "track"));
    panel.clickChip("Music", "sound-chips", "Mix");
    EXPECT_EQ(track->text(), "Song");
    EXPECT_EQ(panel.text("Music", "level-text"), "50 %");
}

TEST(EditorOptionsTest, LevelReadsTheTruncatedPercentage)
{
    // Truncation shows at values that are not exact in binary: 0.29 × 100 comes out just under 29
    // and reads "28 %", while 0.35 × 100 comes out as 35. Rounding would turn 0.999 into "100 %",
    // but the text stays at "99 %" until the level is full.
    for (const auto& [level, text] : std::vector<std::pair<double, QString>>{
             {0.29, "28 %"}, {0.35, "35 %"}, {0.0, "0 %"}, {1.0, "100 %"}, {0.999, "99 %"}})
        EXPECT_EQ(EditorOptions::levelText(level), text) << level;

    Panel panel({{"/m/a.mp4", 10}});
    panel.edit([](EditorChoices& c) {
        c.musicMode = Soundtrack::Mode::Mix;
        c.musicLevel = 0.29;
    });
    EXPECT_EQ(panel.text("Music", "level-text"), "28 %");
    auto* slider = panel.in<QSlider>("Music", "level");
    // The slider counts thousandths of the level, so 0.29 is 290, and the move to 750 below writes
    // 0.75.
    EXPECT_EQ(slider->value(), 290);
    EXPECT_LE(slider->maximumWidth(), 220);
    // A move writes the level at once, and the slider stays the one being dragged.
    slider->setValue(750);
    EXPECT_DOUBLE_EQ(panel.model.choices().musicLevel, 0.75);
    EXPECT_EQ(panel.text("Music", "level-text"), "75 %");
    // Compares the pointers: the write to the model comes back to the panel as a change, and a new
    // slider at that point would cut off the drag.
    EXPECT_EQ(panel.in<QSlider>("Music", "level"), slider);
}

TEST(EditorOptionsTest, TrimButtonsNeedHalfASecondOfRoom)
{
    // One click on a trim button: start picks which button, and expected is the range afterwards,
    // beginning from 2 to 10.
    struct Case {
        bool start;
        double playhead;
        std::pair<double, double> expected;
    };
    // The remaining range has to be longer than half a second; exactly half is refused. The two
    // refused playheads, 9.5 and 2.5, are exact in binary, so rounding cannot blur the limit.
    const std::vector<Case> cases = {
        {true, 9.5, {2, 10}},   // end − 0.5: refused
        {true, 9.4, {9.4, 10}}, // end − 0.6
        {false, 2.5, {2, 10}},  // start + 0.5: refused
        {false, 2.6, {2, 2.6}}, // start + 0.6
    };
    for (const Case& c : cases) {
        // A new panel for each case, so a range accepted in one cannot affect the next.
        Panel panel({{"/m/a.mp4", 10}});
        panel.setMode(EditorMode::Trim);
        panel.model.setTrim(EditorModel::TrimRange{2, 10});
        panel.preview.setElapsed(c.playhead);
        panel.in<QAbstractButton>("Trim", c.start ? "trim-start" : "trim-end")->click();
        // Stops here if the range is gone, since the next lines dereference it.
        ASSERT_TRUE(panel.model.trim());
        EXPECT_DOUBLE_EQ(panel.model.trim()->first, c.expected.first) << c.playhead;
        EXPECT_DOUBLE_EQ(panel.model.trim()->second, c.expected.second) << c.playhead;
    }

    Panel panel({{"/m/a.mp4", 10}});
    panel.setMode(EditorMode::Trim);
    // No range was set, so this is the one the model starts with: the whole clip.
    EXPECT_EQ(panel.text("Trim", "trim-text"), "0:00.0 – 0:10.0");
    panel.preview.setElapsed(3.25);
    panel.options.setTrimStart();
    // The text shows tenths. 3.25 lies exactly between 3.2 and 3.3 and is rounded up.
    EXPECT_EQ(panel.text("Trim", "trim-text"), "0:03.3 – 0:10.0");
    // Without a range both buttons do nothing.
    panel.model.setTrim(std::nullopt);
    EXPECT_EQ(panel.text("Trim", "trim-text"), "—");
    panel.options.setTrimStart();
    panel.options.setTrimEnd();
    EXPECT_EQ(panel.model.trim(), std::nullopt);
}

TEST(EditorOptionsTest, LosslessBlockWritesAndSnaps)
{
    // The second argument lists the key frames that lossless cuts can snap to.
    Panel panel({{"/m/a.mp4", 10}}, {0, 2, 4, 6, 8});
    panel.setMode(EditorMode::Split);
    auto* box = panel.in<QCheckBox>("Split points", "lossless");
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(panel.model.choices().lossless);
    EXPECT_EQ(panel.text("Split points", "lossless-caption"), "Precise re-encodes — exact frames, slower.");
    // With lossless off the point stays exactly where it was put, although 4.7 is no key frame.
    ASSERT_TRUE(panel.model.addSplit(4.7));
    EXPECT_EQ(panel.model.cuts(), QList<double>{4.7});
    // Turning it on again snaps the point to its key frame; the Trim card shares the value.
    box->click();
    // The neighbouring key frames are 4 and 6. 4 is both the nearest to 4.7 and the last one
    // before it.
    EXPECT_EQ(panel.model.cuts(), QList<double>{4});
    panel.setMode(EditorMode::Trim);
    EXPECT_TRUE(panel.in<QCheckBox>("Trim", "lossless")->isChecked());
    EXPECT_TRUE(panel.text("Trim", "lossless-caption").startsWith("Lossless: instant, no quality loss."));
}

TEST(EditorOptionsTest, SplitRowsAndTrash)
{
    Panel panel({{"/m/a.mp4", 10}});
    panel.setMode(EditorMode::Split);
    // Lossless is on by default and would tie cuts to key frames. Switching it off keeps the
    // points at the exact times used below.
    panel.edit([](EditorChoices& c) { c.lossless = false; });
    auto rows = panel.options.splitRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->titleText(), "Part 1");
    // The row reads start – end · length · size. The size comes from the model, so this checks the
    // layout of the text and not the estimate.
    EXPECT_EQ(rows[0]->summaryText(), "0:00.0 – 0:10.0 · 0:10.0 · " + EditRules::sizeText(panel.model.partSize(10)));
    // A single part has no split point that its button could remove.
    EXPECT_FALSE(rows[0]->trashButton()->isEnabled());
    EXPECT_EQ(rows[0]->playButton()->accessibleName(), "Play part 1 and set its end where you stop");

    // "Add split point at playhead" cuts at the preview's time.
    panel.preview.setElapsed(4);
    panel.in<QAbstractButton>("Split points", "add-split")->click();
    EXPECT_EQ(panel.model.cuts(), QList<double>{4});
    // The list held so far describes the state before the cut, so it is fetched again after a
    // change to the number of parts.
    rows = panel.options.splitRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]->titleText(), "Part 2");
    // The first 27 characters hold the range, the length and the separators, which leaves out the
    // size.
    EXPECT_EQ(rows[1]->summaryText().left(27), "0:04.0 – 0:10.0 · 0:06.0 · ");
    EXPECT_TRUE(rows[0]->trashButton()->isEnabled());
    EXPECT_TRUE(rows[1]->trashButton()->isEnabled());
    EXPECT_EQ(rows[1]->trashButton()->accessibleName(), "Remove the split point of part 2");

    // The last part's trash removes the point that starts it.
    rows[1]->trashButton()->click();
    EXPECT_TRUE(panel.model.cuts().isEmpty());
    EXPECT_EQ(panel.options.splitRows().size(), 1);
    EXPECT_EQ(panel.card("Split points")->trailing(), QString("1 part"));

    // Three parts; the middle row's trash removes the point that ends it and the rows renumber.
    panel.model.addSplit(3);
    panel.model.addSplit(6);
    rows = panel.options.splitRows();
    ASSERT_EQ(rows.size(), 3);
    // The parts are 0–3, 3–6 and 6–10. Row 1 ends at 6, so that point goes, 3 stays, and the last
    // part grows to 3–10.
    rows[1]->trashButton()->click();
    EXPECT_EQ(panel.model.cuts(), QList<double>{3});
    rows = panel.options.splitRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1]->summaryText().left(18), "0:03.0 – 0:10.0 · ");

    // A refusal shows as the card's notice.
    EXPECT_FALSE(panel.shows("Split points", "notice"));
    // 0.2 seconds is too close to the start of the clip for a split point.
    panel.preview.setElapsed(0.2);
    panel.options.addSplitAtPlayhead();
    EXPECT_TRUE(panel.shows("Split points", "notice"));
    EXPECT_EQ(panel.text("Split points", "notice"), EditorSplitRules::kOutsideNotice);
}

TEST(EditorOptionsTest, SplitRowsWithoutALengthOrAFile)
{
    // A length of 0 still gives one row, with zero times and a dash for the size. The button for
    // adding a point stays enabled, because there is a file.
    Panel unknown({{"/m/a.mp4", 0}});
    unknown.setMode(EditorMode::Split);
    auto rows = unknown.options.splitRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->summaryText(), "0:00.0 – 0:00.0 · 0:00.0 · ≈ —");
    EXPECT_TRUE(unknown.in<QAbstractButton>("Split points", "add-split")->isEnabled());

    Panel empty;
    empty.setMode(EditorMode::Split);
    EXPECT_FALSE(empty.in<QAbstractButton>("Split points", "add-split")->isEnabled());
    // Calls the method directly, past the disabled button: without a file it adds no point and
    // leaves no notice.
    empty.options.addSplitAtPlayhead();
    EXPECT_TRUE(empty.model.cuts().isEmpty());
    EXPECT_EQ(empty.model.notice(), std::nullopt);
}

TEST(EditorOptionsTest, PlayPartArmsSeeksAndPlays)
{
    Panel panel({{"/m/a.mp4", 10}});
    panel.setMode(EditorMode::Split);
    panel.edit([](EditorChoices& c) { c.lossless = false; });
    panel.model.addSplit(4);
    // Loads the clip into the test player directly, not through the panel.
    panel.player().setSource("/m/a.mp4");
    QSignalSpy elapsed(&panel.preview, &EditorPreview::elapsedChanged);
    // Rows and armed parts both count from 0, so this is part 2, which starts at the cut at 4
    // seconds. The click has to arm the part, seek to its start and play at rate 1.
    panel.options.splitRows().at(1)->playButton()->click();
    EXPECT_EQ(panel.model.armedPart(), 1);
    EXPECT_DOUBLE_EQ(panel.preview.elapsed(), 4);
    // Checked first because back() on an empty list is undefined.
    ASSERT_FALSE(panel.player().seeks().empty());
    EXPECT_DOUBLE_EQ(panel.player().seeks().back(), 4);
    EXPECT_EQ(panel.player().rate(), 1);
    EXPECT_GE(elapsed.count(), 1);

    panel.player().pause();
    // Playing another part replaces the armed one and seeks to that part's own start, here 0.
    panel.options.splitRows().at(0)->playButton()->click();
    EXPECT_EQ(panel.model.armedPart(), 0);
    EXPECT_DOUBLE_EQ(panel.player().seeks().back(), 0);
}

TEST(EditorOptionsTest, SizeTextsFollowTheModel)
{
    Panel panel({{"/m/a.mp4", 10}, {"/m/b.mp4", 10}});
    panel.setMode(EditorMode::Audio);
    // Compares with the model's own text, so a change to the estimate does not break this test as
    // long as the card follows it.
    EXPECT_EQ(panel.text("Output", "size-text"), panel.model.sizeEstimate());
    EXPECT_TRUE(panel.text("Output", "size-text").endsWith("· 2 files"));
    const QString mp3 = panel.text("Output", "size-text");
    emit panel.in<QComboBox>("Output", "format-picker")->activated(5);
    // Proves that the text really changed with the format; equality with the model alone would not
    // show that.
    EXPECT_NE(panel.text("Output", "size-text"), mp3);
    EXPECT_EQ(panel.text("Output", "size-text"), panel.model.sizeEstimate());

    panel.setMode(EditorMode::Trim);
    EXPECT_EQ(panel.text("Trim", "result"), panel.model.sizeEstimate());
    panel.model.setTrim(EditorModel::TrimRange{0, 5});
    EXPECT_EQ(panel.text("Trim", "result"), panel.model.sizeEstimate());
    // A clip of 10 seconds counts as 10 MB here, and the trim keeps 5 of those seconds, so half
    // the size remains.
    EXPECT_EQ(panel.text("Trim", "result"), "≈ 5 MB");

    panel.setMode(EditorMode::Join);
    auto* join = panel.in<QComboBox>("Output", "size-picker");
    EXPECT_EQ(join->itemText(0), "Original — the clips' own size");
    EXPECT_EQ(join->itemText(2), "720p");
    EXPECT_EQ(panel.text("Output", "size-text"), panel.model.sizeEstimate());
    emit join->activated(1);
    EXPECT_EQ(panel.model.choices().joinResolution, EditResolution::P1080);
    EXPECT_EQ(panel.text("Output", "join-output-caption"), "Shrinks larger clips to 1080p. Smaller clips are never enlarged.");
    // 480p is not offered, but a join set to it still says so.
    panel.edit([](EditorChoices& c) { c.joinResolution = EditResolution::P480; });
    // -1 is QComboBox's index for no selection. The caption still names 480p, so it has to come
    // from the choice and not from the picker.
    EXPECT_EQ(join->currentIndex(), -1);
    EXPECT_EQ(panel.text("Output", "join-output-caption"), "Shrinks larger clips to 480p. Smaller clips are never enlarged.");
    panel.edit([](EditorChoices& c) { c.joinResolution = EditResolution::Original; });
    EXPECT_EQ(panel.text("Output", "join-output-caption"), "Keeps the clips' own size — 1080p stays 1080p. Never enlarged.");
}

TEST(EditorOptionsTest, JoinCaptionAndWarning)
{
    const QString redrawn = "Every clip is redrawn into one frame.";
    const QString stitched = "Matching clips are stitched losslessly in seconds; others are re-encoded automatically.";
    EditorChoices plain;
    EditorChoices portrait;
    portrait.frame = EditFrame::Portrait;
    // The numbers in muted are positions in files, counted from 0.
    struct Case {
        QStringList files;
        EditorChoices choices;
        std::set<int> muted;
        QString caption;
    };
    // For videos a frame shape or a muted clip is enough to force redrawing. A list of audio files
    // alone is stitched whatever the frame or muting says, and a mixed list with a frame shape is
    // treated like video.
    const std::vector<Case> cases = {
        {{"/m/a.mp4", "/m/b.mov"}, plain, {}, stitched},
        {{"/m/a.mp4", "/m/b.mov"}, portrait, {}, redrawn},
        {{"/m/a.mp4", "/m/b.mkv"}, plain, {1}, redrawn},
        // An audio join concatenates whatever the video choices say.
        {{"/m/a.mp3", "/m/b.m4a"}, portrait, {}, stitched},
        {{"/m/a.mp3", "/m/b.m4a"}, plain, {0}, stitched},
        {{"/m/a.mp3", "/m/b.mp4"}, portrait, {}, redrawn},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorOptions::joinCaption(c.files, c.choices, c.muted), c.caption) << c.files.join(' ').toStdString();

    // An empty list gives no warning; the request for two files starts with the first one.
    EXPECT_EQ(EditorOptions::joinWarning({}), std::nullopt);
    EXPECT_EQ(EditorOptions::joinWarning({"/m/a.mp4"}), QString("Add at least two files to join."));
    // The upper-case suffix still counts as audio; otherwise this list would be reported as mixed.
    EXPECT_EQ(EditorOptions::joinWarning({"/m/a.mp3", "/m/b.FLAC"}), std::nullopt);
    EXPECT_EQ(EditorOptions::joinWarning({"/m/a.mp4", "/m/b.mkv"}), std::nullopt);
    EXPECT_EQ(EditorOptions::joinWarning({"/m/a.mp3", "/m/b.mp4"}),
              QString("Join audio with audio, video with video — this list mixes both."));

    // On the card: the audio clips of a join with a portrait frame are still stitched.
    Panel panel({{"/m/a.mp3", 10}, {"/m/b.mp3", 10}});
    panel.setMode(EditorMode::Join);
    panel.clickChip("Frame", "frame-chips", "Portrait");
    EXPECT_EQ(panel.text("Clips", "join-caption"), stitched);
    EXPECT_FALSE(panel.shows("Clips", "join-warning"));
    EXPECT_EQ(panel.text("Clips", "clips-caption"),
              "Name order. Drag clips in the list to reorder; the speaker mutes a clip.");
    // The frame is still Portrait. It had no effect while the list held audio alone, but one video
    // changes the caption and also brings up the warning about mixing.
    panel.model.addFiles({"/m/c.mp4"});
    EXPECT_EQ(panel.text("Clips", "join-caption"), redrawn);
    EXPECT_TRUE(panel.shows("Clips", "join-warning"));
    EXPECT_EQ(panel.card("Clips")->trailing(), QString("3 · top to bottom"));
    // Moves the new clip from the end to the top. A manual move ends the name order, and the
    // caption then says where later files will go.
    panel.model.move(2, 0);
    EXPECT_EQ(panel.text("Clips", "clips-caption"), "Your order — new files are added at the end.");
}
