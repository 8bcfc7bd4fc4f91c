/*
 * Checks the editor's preview box in two layers. The outline's geometry, its ratio for each mode,
 * the placeholder texts and the snapshot frame index depend on nothing but their arguments, so
 * tables cover them without a player. The box itself is then built over a preview, a model and a
 * filmstrip and fed through them: files and choices go into the model, clips into the preview,
 * play and seek into a TestPlayer. What it shows depends on both sides, as a picture needs a ready
 * preview and a size from the model.
 */
#include "editor/EditorPreviewBox.h"

#include "editor/EditorFilmstrip.h"
#include "editor/EditorModel.h"
#include "editor/EditorShapeOutline.h"
#include "editor/EditorVideoView.h"
#include "EditorViewsFixture.h"
#include "platform/media/TestPlayer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <cmath>

using namespace varnel;
using Phase = EditorPreview::Phase;
using Outline = EditorShapeOutline::Outline;

namespace {

// A 16:9 area, so a 1920 × 1080 picture fills it exactly at a scale of 1/3.
const QSizeF kArea(640, 360);

std::optional<QRectF> frameFor(QSizeF source, std::optional<double> target, bool addSpace,
                               EditorTurn turn = EditorTurn::None)
{
    return EditorShapeOutline::frameRect(Outline{source, target, addSpace, turn}, kArea);
}

} // namespace

TEST(EditorShapeOutlineTest, PictureAndFrameRectangles)
{
    const QSizeF wide(1920, 1080);
    const QSizeF tall(1080, 1920);
    EXPECT_EQ(EditorShapeOutline::pictureRect(wide, kArea), QRectF(0, 0, 640, 360));
    // 360 / 1920 = 0.1875, so the width is 1080 × 0.1875 = 202.5, and (640 − 202.5) / 2 = 218.75
    // is left on each side.
    EXPECT_EQ(EditorShapeOutline::pictureRect(tall, kArea), QRectF(218.75, 0, 202.5, 360));
    // A picture with a side of 0 has no ratio to fit, so the answer is an empty rectangle.
    EXPECT_EQ(EditorShapeOutline::pictureRect(QSizeF(0, 1080), kArea), QRectF());

    struct Case {
        const char* name;
        QSizeF source;
        std::optional<double> target;
        bool addSpace;
        EditorTurn turn;
        std::optional<QRectF> frame;
    };
    // A cut keeps the largest rectangle of the target ratio inside the picture: for the tall clip
    // at 16:9 that is 202.5 wide and 202.5 × 9 / 16 = 113.90625 high, centred on y 180. Space puts
    // the picture inside a frame of that ratio instead, so the same clip gets 640 × 360. A quarter
    // turn swaps the ratio, since the outline lies on the unturned picture: 9:16 becomes 16:9 and
    // covers it all.
    const Case cases[] = {
        {"square cut", wide, 1.0, false, EditorTurn::None, QRectF(140, 0, 360, 360)},
        {"square with space", wide, 1.0, true, EditorTurn::None, QRectF(140, 0, 360, 360)},
        {"portrait cut", wide, 9.0 / 16, false, EditorTurn::None, QRectF(218.75, 0, 202.5, 360)},
        {"portrait with space", wide, 9.0 / 16, true, EditorTurn::None, QRectF(218.75, 0, 202.5, 360)},
        {"landscape cut of a tall clip", tall, 16.0 / 9, false, EditorTurn::None,
         QRectF(218.75, 180 - 113.90625 / 2, 202.5, 113.90625)},
        {"landscape with space on a tall clip", tall, 16.0 / 9, true, EditorTurn::None, QRectF(0, 0, 640, 360)},
        {"phone turned right covers the picture", wide, 9.0 / 16, false, EditorTurn::Right, QRectF(0, 0, 640, 360)},
        {"phone turned left covers the picture", wide, 9.0 / 16, false, EditorTurn::Left, QRectF(0, 0, 640, 360)},
        {"a half turn keeps the ratio", wide, 1.0, false, EditorTurn::UpsideDown, QRectF(140, 0, 360, 360)},
        {"no target", wide, std::nullopt, false, EditorTurn::Right, std::nullopt},
        {"no picture size", QSizeF(), 1.0, false, EditorTurn::None, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto frame = frameFor(c.source, c.target, c.addSpace, c.turn);
        ASSERT_EQ(frame.has_value(), c.frame.has_value()) << c.name;
        if (!frame)
            continue;
        EXPECT_DOUBLE_EQ(frame->x(), c.frame->x()) << c.name;
        EXPECT_DOUBLE_EQ(frame->y(), c.frame->y()) << c.name;
        EXPECT_DOUBLE_EQ(frame->width(), c.frame->width()) << c.name;
        EXPECT_DOUBLE_EQ(frame->height(), c.frame->height()) << c.name;
    }
    // Space never grows the frame past the picture's own scale: a small area shrinks it.
    EXPECT_EQ(EditorShapeOutline::spaceFrame(QRectF(0, 0, 200, 100), 1.0, QSizeF(400, 400)), QRectF(100, 100, 200, 200));
    // A square around 640 × 360 would need a height of 640. The area has 360, so the frame shrinks
    // to that and starts at (640 − 360) / 2 = 140.
    EXPECT_EQ(EditorShapeOutline::spaceFrame(QRectF(0, 0, 640, 360), 1.0, kArea), QRectF(140, 0, 360, 360));
    // "6 on, 4 off" at a line width of 2.
    EXPECT_EQ(EditorShapeOutline::dashPattern(), (QVector<qreal>{3, 2}));
}

TEST(EditorShapeOutlineTest, ACutShadesWhatItRemovesAndSpaceDoesNot)
{
    EditorShapeOutline outline;
    outline.resize(640, 360);
    const auto render = [&](bool addSpace) {
        // The square runs from x 140 to 500, which puts x 60 in the removed band and x 320 in the
        // kept part.
        outline.setOutline(Outline{QSizeF(1920, 1080), 1.0, addSpace, EditorTurn::None});
        QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // DrawWindowBackground is left out of the flags, so the widget's background isn't painted
        // and pixels stay white where the outline draws nothing.
        outline.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage cut = render(false);
    EXPECT_LT(qGray(cut.pixel(60, 180)), 160);   // the side band is darkened
    EXPECT_EQ(cut.pixel(320, 180), qRgb(255, 255, 255)); // the kept square is not
    const QImage space = render(true);
    EXPECT_EQ(space.pixel(60, 180), qRgb(255, 255, 255));
    // A dashed stroke leaves gaps along the frame's edge; a solid one doesn't.
    int gaps = 0;
    // x 141 lies on the frame's left edge, and the rows keep clear of its corners. At 6 on and 4
    // off, about 136 of the 340 rows are gaps, so a bound of 20 leaves plenty of room for blended
    // pixels.
    for (int y = 10; y < 350; ++y)
        gaps += space.pixel(141, y) == qRgb(255, 255, 255);
    EXPECT_GT(gaps, 20);
    for (int y = 10; y < 350; ++y)
        ASSERT_NE(cut.pixel(141, y), qRgb(255, 255, 255)) << y;
}

TEST(EditorPreviewBoxTest, OutlineFieldsByModeAndChoices)
{
    // The crop and frame settings are filled with different values at once, so reading the wrong
    // group for a mode would show.
    EditorChoices crop;
    crop.shape = CropShape::Square;
    crop.addSpace = true;
    crop.turn = EditorTurn::Left;
    crop.frame = EditFrame::Portrait;
    crop.frameMode = EditFrameMode::Fill;
    EXPECT_EQ(EditorPreviewBox::outlineTarget(EditorMode::Crop, crop), 1.0);
    EXPECT_TRUE(EditorPreviewBox::outlineAddsSpace(EditorMode::Crop, crop));
    EXPECT_EQ(EditorPreviewBox::outlineTurn(EditorMode::Crop, crop), EditorTurn::Left);
    // Video and Join read frame and frameMode instead: Portrait gives 9/16, Fill adds no space,
    // and the turn is left out.
    for (EditorMode mode : {EditorMode::Video, EditorMode::Join}) {
        EXPECT_EQ(EditorPreviewBox::outlineTarget(mode, crop), 9.0 / 16);
        EXPECT_FALSE(EditorPreviewBox::outlineAddsSpace(mode, crop));
        EXPECT_EQ(EditorPreviewBox::outlineTurn(mode, crop), EditorTurn::None);
    }
    for (EditorMode mode : {EditorMode::Audio, EditorMode::Trim, EditorMode::Split}) {
        EXPECT_EQ(EditorPreviewBox::outlineTarget(mode, crop), std::nullopt);
        EXPECT_EQ(EditorPreviewBox::outlineTurn(mode, crop), EditorTurn::None);
    }

    const std::pair<CropShape, std::optional<double>> shapes[] = {
        {CropShape::Phone, 0.5625}, {CropShape::Social, 0.8}, {CropShape::Square, 1.0},
        {CropShape::Classic, 4.0 / 3}, {CropShape::Wide, 16.0 / 9}, {CropShape::Original, std::nullopt}};
    for (const auto& [shape, target] : shapes) {
        EditorChoices choices;
        choices.shape = shape;
        EXPECT_EQ(EditorPreviewBox::outlineTarget(EditorMode::Crop, choices), target);
    }
    const std::pair<EditFrame, std::optional<double>> frames[] = {
        {EditFrame::Portrait, 9.0 / 16}, {EditFrame::Landscape, 16.0 / 9}, {EditFrame::Auto, std::nullopt}};
    for (const auto& [frame, target] : frames) {
        EditorChoices choices;
        choices.frame = frame;
        EXPECT_EQ(EditorPreviewBox::outlineTarget(EditorMode::Video, choices), target);
        EXPECT_TRUE(EditorPreviewBox::outlineAddsSpace(EditorMode::Video, choices)); // frame mode space
    }
}

TEST(EditorPreviewBoxTest, PlaceholderByPhase)
{
    const QString firstTime = QStringLiteral("\nFirst time only — Now Playing uses the same copy.");
    struct Case {
        Phase phase;
        QString symbol;
        QString text;
    };
    // A negative fraction means not known and shows no number. The percentage is cut, not rounded:
    // 0.427 is 42.7 and reads 42 %. An unavailable phase shows its own message, and ready is
    // worded for audio because a picture hides the placeholder.
    const Case cases[] = {
        {Phase::preparing(-1), "film", QStringLiteral("Getting the preview ready…") + firstTime},
        {Phase::preparing(0), "film", QStringLiteral("Getting the preview ready… 0 %") + firstTime},
        {Phase::preparing(0.427), "film", QStringLiteral("Getting the preview ready… 42 %") + firstTime},
        {Phase::preparing(1), "film", QStringLiteral("Getting the preview ready… 100 %") + firstTime},
        {Phase::unavailable(QStringLiteral("Varnel doesn't recognise this file.")), "eye.slash",
         QStringLiteral("Varnel doesn't recognise this file.")},
        {Phase::empty(), "film.stack", QStringLiteral("Drop audio or video files — or a whole folder")},
        {Phase::ready(), "waveform", QStringLiteral("Audio — press Play to listen.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorPreviewBox::placeholderSymbol(c.phase), c.symbol) << c.text.toStdString();
        EXPECT_EQ(EditorPreviewBox::placeholderText(c.phase), c.text);
    }
}

TEST(EditorPreviewBoxTest, SnapshotFrameFollowsThePlayhead)
{
    struct Case {
        qsizetype count;
        double duration;
        double elapsed;
        std::optional<qsizetype> index;
    };
    // The rows fit elapsed / duration × count, cut to a whole number and kept within 0 and count −
    // 1: 5 / 20 × 12 = 3, while 20 / 20 × 12 = 12 becomes 11. No frames give no index, and NaN
    // gives 0. A length of 0 still gives an index; the row at 0.05 fits a divisor of 0.1, as 0.05
    // / 0.1 × 12 = 6.
    const Case cases[] = {
        {0, 20, 5, std::nullopt}, {12, 20, 0, 0},  {12, 20, 5, 3},   {12, 20, 19.99, 11}, {12, 20, 20, 11},
        {12, 20, 99, 11},         {12, 20, -4, 0}, {12, 0, 0.05, 6}, {3, 0, 1, 2},        {12, 20, std::nan(""), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorPreviewBox::snapshotFrameIndex(c.count, c.duration, c.elapsed), c.index)
            << c.count << " " << c.duration << " " << c.elapsed;
}

namespace {

// A box over a preview on a TestPlayer and a model whose facts answer at once (unless held).
struct BoxFixture : test::EditorFacts {
    // Filled in through the pointer handed to testPreviewServices(). It must stay above preview:
    // members are set up in this order, and a later nullptr could wipe out the player's address.
    media::TestPlayer* player = nullptr;
    EditorModel model{modelServices()};
    EditorPreview preview{test::testPreviewServices(&player)};
    EditorFilmstrip strip;
    // Comes last so that it is built after the preview, model and strip it is given, and destroyed
    // before them.
    EditorPreviewBox box{preview, model, strip};

    BoxFixture() { box.resize(700, 500); }

    EditorModel::Services modelServices()
    {
        EditorModel::Services s = services();
        s.fileSize = [](const QString&, auto done) { done(std::int64_t(1000)); };
        return s;
    }
};

} // namespace

TEST(EditorPreviewBoxTest, WithoutAClipTheAreaInvitesADrop)
{
    BoxFixture f;
    EXPECT_EQ(f.box.previewArea()->accessibleName(), QStringLiteral("No clip"));
    EXPECT_FALSE(f.box.placeholder()->isHidden());
    EXPECT_TRUE(f.box.videoView()->isHidden());
    EXPECT_TRUE(f.box.outline()->isHidden());
    EXPECT_EQ(f.box.shownSymbol(), QStringLiteral("film.stack"));
    EXPECT_EQ(f.box.placeholderTextLabel()->text(), QStringLiteral("Drop audio or video files — or a whole folder"));
    EXPECT_TRUE(f.box.progressBar()->isHidden());
    EXPECT_TRUE(f.box.playButton()->isHidden());
    EXPECT_TRUE(f.box.fileNameLabel()->isHidden());
    EXPECT_EQ(f.box.timeLabel()->text(), QStringLiteral("0:00.0 / 0:00.0"));
    EXPECT_EQ(f.box.videoView()->objectName(), QStringLiteral("editor-preview"));
}

TEST(EditorPreviewBoxTest, APictureShowsOnceItsSizeIsKnown)
{
    BoxFixture f;
    const QString clip = QStringLiteral("/m/Beach Day.mp4");
    // Set before addFiles(), or the facts would be answered at once and the state without a size
    // would be missed.
    f.holdFacts = true;
    f.model.addFiles({clip});
    f.preview.load(clip, 0);
    // Ready, but no picture size yet: the audio placeholder and the Play button.
    EXPECT_FALSE(f.box.placeholder()->isHidden());
    EXPECT_EQ(f.box.shownSymbol(), QStringLiteral("waveform"));
    EXPECT_FALSE(f.box.playButton()->isHidden());
    EXPECT_EQ(f.box.playButton()->accessibleName(), QStringLiteral("Play"));
    EXPECT_EQ(f.box.previewArea()->accessibleName(), QStringLiteral("Preview of Beach Day.mp4"));
    EXPECT_EQ(f.box.fileNameLabel()->text(), QStringLiteral("Beach Day.mp4"));

    // The facts arrive: the picture with the crop outline over it.
    ASSERT_EQ(f.heldFacts.size(), 1);
    // The held callback is called directly with 20 seconds and 1920 × 1080, as no facts were
    // registered for this clip.
    f.heldFacts[0].second(20.0, PictureSize{1920, 1080});
    f.model.setMode(EditorMode::Crop);
    EditorChoices choices = f.model.choices();
    choices.shape = CropShape::Phone;
    choices.turn = EditorTurn::Right;
    f.model.setChoices(choices);
    EXPECT_TRUE(f.box.placeholder()->isHidden());
    EXPECT_FALSE(f.box.videoView()->isHidden());
    EXPECT_FALSE(f.box.outline()->isHidden());
    // The outline keeps the plain 9/16 beside the turn; the swap to 16:9 is left to frameRect().
    EXPECT_EQ(f.box.outline()->outline(), (Outline{QSizeF(1920, 1080), 9.0 / 16, false, EditorTurn::Right}));
    EXPECT_EQ(f.box.timeLabel()->text(), QStringLiteral("0:00.0 / 0:20.0"));

    f.player->setDuration(20);
    f.player->play();
    EXPECT_EQ(f.box.playButton()->accessibleName(), QStringLiteral("Pause"));
    f.player->seek(12.34);
    EXPECT_EQ(f.box.timeLabel()->text(), QStringLiteral("0:12.3 / 0:20.0"));
}

TEST(EditorPreviewBoxTest, PlayPauseActsOnThePlayersOwnRate)
{
    BoxFixture f;
    const QString clip = QStringLiteral("/m/clip.mp4");
    f.model.addFiles({clip});
    f.preview.load(clip, 0);
    auto* button = static_cast<QAbstractButton*>(f.box.playButton());
    button->click();
    EXPECT_EQ(f.player->rate(), 1);
    button->click();
    EXPECT_EQ(f.player->rate(), 0);

    // Started elsewhere with the preview not yet republished: one press pauses.
    QSignalBlocker quiet(f.player);
    // With its signals blocked the player runs at rate 1 while the preview still counts it as
    // stopped. A button that went by the preview would play again and leave the rate at 1, so it
    // has to ask the player.
    f.player->play();
    EXPECT_FALSE(f.preview.isPlaying());
    button->click();
    EXPECT_EQ(f.player->rate(), 0);
}

TEST(EditorPreviewBoxTest, PreparingShowsProgressOrASpinner)
{
    BoxFixture f;
    EditorPreview::Services services = test::testPreviewServices();
    VideoPreparer::Request asked;
    // Keeps the request and doesn't call the completion, so the preview stays in its preparing
    // phase and the test can report progress itself.
    services.prepare = [&](const VideoPreparer::Request& request, VideoPreparer::Completion) { asked = request; };
    EditorPreview preview(services);
    EditorPreviewBox box(preview, f.model, f.strip);
    preview.load(QStringLiteral("/m/film.mkv"), 10);
    EXPECT_FALSE(box.progressBar()->isHidden());
    EXPECT_EQ(box.progressBar()->maximum(), 0); // busy: the fraction isn't known
    EXPECT_TRUE(box.playButton()->isHidden());
    // A fraction of 1 fills the bar but doesn't end the phase, so the film symbol and the
    // preparing text stay.
    asked.progress(1.0);
    EXPECT_GT(box.progressBar()->maximum(), 0);
    EXPECT_EQ(box.progressBar()->value(), box.progressBar()->maximum());
    EXPECT_EQ(box.shownSymbol(), QStringLiteral("film"));
    EXPECT_TRUE(box.placeholderTextLabel()->text().startsWith(QStringLiteral("Getting the preview ready… 100 %")));
}
