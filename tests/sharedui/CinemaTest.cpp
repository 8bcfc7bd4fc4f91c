// The cinema look: hero header, stat tile, sidebar pieces and the small indicators.

#include "KitTestSupport.h"

#include "sharedui/OlvexCinema.h"
#include "sharedui/OlvexCountBadge.h"
#include "sharedui/OlvexFlashLine.h"
#include "sharedui/OlvexHeroHeader.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexLightTrailSidebarBackground.h"
#include "sharedui/OlvexSidebarRow.h"
#include "sharedui/OlvexStatTile.h"
#include "sharedui/OlvexStatusPill.h"
#include "sharedui/OlvexThickProgress.h"

#include <QLabel>
#include <QTest>

#include <cmath>

namespace olvex {
namespace {

using test::colorNear;

// An opaque ground, so the result of a translucent layer painted on it can be computed exactly.
class OlvexCinemaTest : public test::KitTest {
protected:
    const QColor ground = QColor(0x10, 0x14, 0x27);
};

TEST_F(OlvexCinemaTest, ThickProgressClampsAndReadsWholePercent)
{
    struct Row {
        double value;
        double stored;
        const char* text;
    };
    const Row rows[] = {{-0.5, 0, "0 percent"}, {0, 0, "0 percent"}, {0.125, 0.125, "13 percent"},
                        {0.5, 0.5, "50 percent"}, {1.7, 1, "100 percent"}};
    for (const Row& row : rows) {
        OlvexThickProgress bar(row.value);
        EXPECT_EQ(bar.value(), row.stored) << row.value;
        EXPECT_EQ(bar.percentText(), QLatin1String(row.text)) << row.value;
        EXPECT_EQ(bar.accessibleDescription(), QLatin1String(row.text));
    }
    // NaN passes through the clamp and is kept as the value, but the text must still be a number.
    // isnan is needed because NaN never equals itself.
    OlvexThickProgress notANumber(std::nan(""));
    EXPECT_TRUE(std::isnan(notANumber.value()));
    EXPECT_EQ(notANumber.percentText(), QStringLiteral("0 percent"));
}

// Uses out-of-range values to get both extremes: -0.5 clamps to an empty bar and 1.7 to a full
// one. Row 4 is the middle of the 9 px height.
TEST_F(OlvexCinemaTest, ThickProgressDrawsTrackAndGoldBar)
{
    OlvexThickProgress empty(-0.5);
    empty.resize(200, OlvexThickProgress::kHeight);
    const QColor track = composite(OlvexCinema::track(), ground);
    QImage image = test::renderOn(empty, ground);
    // Near both ends, so a sliver of gold at the start of an empty bar would show up too.
    EXPECT_TRUE(colorNear(image.pixelColor(20, 4), track));
    EXPECT_TRUE(colorNear(image.pixelColor(180, 4), track));
    EXPECT_EQ(empty.height(), 9);

    OlvexThickProgress full(1.7);
    full.resize(200, OlvexThickProgress::kHeight);
    image = test::renderOn(full, ground);
    // The gold gets lighter from left to right. The points lie 6 px inside the ends, clear of the
    // round caps, and the tolerance covers the bit of gradient already passed there.
    EXPECT_TRUE(colorNear(image.pixelColor(6, 4), QColor(0xe6, 0xb5, 0x54), 6));
    EXPECT_TRUE(colorNear(image.pixelColor(193, 4), QColor(0xfa, 0xc7, 0x5c), 6));
}

TEST_F(OlvexCinemaTest, StatusPillTones)
{
    const std::pair<OlvexStatusPill::Tone, QColor> rows[] = {
        {OlvexStatusPill::Tone::good, QColor(0x61, 0xc7, 0x8c)}, {OlvexStatusPill::Tone::warn, QColor(0xf2, 0xb0, 0x4d)},
        {OlvexStatusPill::Tone::bad, QColor(0xeb, 0x61, 0x61)},  {OlvexStatusPill::Tone::info, QColor(0x66, 0xa8, 0xf7)},
        {OlvexStatusPill::Tone::neutral, withOpacity(Qt::white, 0.72)}};
    for (const auto& [tone, colour] : rows)
        EXPECT_EQ(OlvexStatusPill::toneColor(tone).rgba(), colour.rgba());
    // A neutral pill's capsule is white at 0.72 × 0.15.
    OlvexStatusPill pill(QStringLiteral("Idle"), OlvexStatusPill::Tone::neutral);
    const QImage image = test::renderOn(pill, ground);
    // 0.72 × 0.15 is 0.108, so the capsule is about 11% white over the ground. Row 2 lies above
    // the text.
    EXPECT_TRUE(colorNear(image.pixelColor(pill.width() / 2, 2), composite(withOpacity(Qt::white, 0.72 * 0.15), ground)));
}

// The count is never shortened or hidden: 0 and negative numbers show as they are, and 1234 keeps
// all its digits without a separator.
TEST_F(OlvexCinemaTest, CountBadgeShowsTheWholeCount)
{
    const std::pair<std::int64_t, const char*> rows[] = {{0, "0"}, {-3, "-3"}, {1234, "1234"}};
    for (const auto& [count, text] : rows) {
        OlvexCountBadge badge(count);
        EXPECT_EQ(badge.text(), QLatin1String(text));
        EXPECT_EQ(badge.accessibleName(), QLatin1String(text));
        EXPECT_GE(badge.sizeHint().width(), 22);
        EXPECT_GE(badge.sizeHint().height(), 22);
    }
    // A single digit makes (near enough) a circle: the tabular face's digit is a little wider.
    const QSize single = OlvexCountBadge(7).sizeHint();
    EXPECT_EQ(single.height(), 22);
    EXPECT_LE(single.width() - single.height(), 1);
    OlvexCountBadge wide(1234);
    EXPECT_GT(wide.sizeHint().width(), 22);
    const QImage image = test::renderOn(wide, ground);
    // Row 1 at the middle is above the digits, so it shows the badge's own gold.
    EXPECT_TRUE(colorNear(image.pixelColor(wide.width() / 2, 1), QColor(0xe6, 0xb5, 0x54)));
}

// Works in real time against the 3 s hold, leaving at least 300 ms of margin before each check
// that the line is gone.
TEST_F(OlvexCinemaTest, FlashLineHoldsAfterTheLastChange)
{
    OlvexFlashLine line(QStringLiteral("Saved"));
    EXPECT_TRUE(line.isShowing());
    QTest::qWait(1800);
    line.setText(QStringLiteral("Saved")); // the same text does not restart the wait
    line.setText(QStringLiteral("Saved again")); // a new text does
    // Now 3.6 s after the start but only 1.8 s after the new text. Had the new text not restarted
    // the wait, the line would have gone at 3 s.
    QTest::qWait(1800);
    EXPECT_TRUE(line.isShowing());
    // 3.3 s after the new text, so the hold has run out.
    QTest::qWait(1500);
    EXPECT_FALSE(line.isShowing());

    // Shows that the same text leaves the wait alone: at 3.3 s the line is gone, while a restart
    // at 2 s would keep it until 5 s.
    OlvexFlashLine repeated(QStringLiteral("Once"));
    QTest::qWait(2000);
    repeated.setText(QStringLiteral("Once"));
    QTest::qWait(1300);
    EXPECT_FALSE(repeated.isShowing());

    OlvexFlashLine cleared(QStringLiteral("Going"));
    // Empty text hides the line at once, without waiting for the hold to end.
    cleared.setText(QString());
    EXPECT_FALSE(cleared.isShowing());
    OlvexFlashLine blank;
    EXPECT_FALSE(blank.isShowing());
    EXPECT_EQ(OlvexFlashLine::holdSeconds, 3.0);
}

// Asks for a height of 400 and expects 250. A title too long for its two lines ends in an ellipsis
// (U+2026), and a missing subtitle gives no lines at all.
TEST_F(OlvexCinemaTest, HeroHeaderIsFixedHeightWithTwoLineTexts)
{
    OlvexHeroHeader header(QStringLiteral("An extraordinarily long film title that cannot fit in two lines at all"),
                           std::nullopt);
    // With no place to break, this text fills its line to the available width, so the first line's
    // length measures the room. Ordinary words could wrap at the same place before and after.
    const QString unbroken(80, QLatin1Char('W'));
    header.resize(500, 400);
    test::renderOn(header, ground);
    EXPECT_EQ(header.height(), 250);
    EXPECT_TRUE(header.subtitleLines().isEmpty());
    const QStringList title = header.titleLines();
    ASSERT_EQ(title.size(), 2);
    EXPECT_TRUE(title.last().endsWith(QChar(0x2026)));

    header.setSubtitle(QStringLiteral("Short"));
    EXPECT_EQ(header.subtitleLines(), QStringList{QStringLiteral("Short")});
    // Trailing widgets take room from the text, keeping at least 16 px apart.
    header.setTitle(unbroken);
    const double before = QFontMetricsF(OlvexDisplayFont::hero()).horizontalAdvance(header.titleLines().first());
    // The label takes room from the text as soon as it is in the layout; titleLines() must reflect
    // that without another render.
    header.trailingLayout()->addWidget(new QLabel(QStringLiteral("a wide trailing control")));
    const double after = QFontMetricsF(OlvexDisplayFont::hero()).horizontalAdvance(header.titleLines().first());
    EXPECT_LT(after, before);
}

// White art on a magenta ground: a spot the header left unpainted would show magenta. The left
// edge and the bottom must have faded to the header's own dark colour, and the top right must be
// the plain art.
TEST_F(OlvexCinemaTest, HeroArtFadesInFromTheLeftAndOutAtTheBottom)
{
    QImage art(100, 100, QImage::Format_RGB32);
    art.fill(Qt::white);
    OlvexHeroHeader header(QString(), std::nullopt, art);
    header.resize(400, 250);
    const QImage image = test::renderOn(header, Qt::magenta);
    EXPECT_TRUE(colorNear(image.pixelColor(1, 10), ground, 4));
    EXPECT_TRUE(colorNear(image.pixelColor(398, 10), Qt::white, 6));
    EXPECT_TRUE(colorNear(image.pixelColor(398, 248), ground, 6));
}

// In many typefaces 1 is narrower than 8. Equal widths keep a value from shifting as its digits
// change.
TEST_F(OlvexCinemaTest, StatValueDigitsAreTabular)
{
    const QFontMetricsF metrics(OlvexDisplayFont::statValue());
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("111")), metrics.horizontalAdvance(QStringLiteral("888")));
    OlvexStatTile tile(OlvexSymbol("film"), QStringLiteral("128"), QStringLiteral("Films"));
    tile.resize(220, tile.sizeHint().height());
    const QImage image = test::renderOn(tile, ground);
    // Row 3 at the centre is above the tile's contents, so only its surface colour is read.
    EXPECT_TRUE(colorNear(image.pixelColor(110, 3), QColor(0x1e, 0x26, 0x41)));
}

// The selected row's gold fades from 32% at the left to 18% at the right: over this ground, red is
// about 84 at one end and 55 at the other. An idle row paints nothing of its own, and a pressed
// one adds 8% white.
TEST_F(OlvexCinemaTest, SidebarRowStates)
{
    OlvexSidebarRow selected(QStringLiteral("Films"), OlvexSymbol("film"));
    selected.setSelected(true);
    OlvexSidebarRow idle(QStringLiteral("Series"), OlvexSymbol("film.stack"));
    OlvexSidebarRow pressed(QStringLiteral("Pressed"), OlvexSymbol("film"));
    pressed.setDown(true);
    for (OlvexSidebarRow* row : {&selected, &idle, &pressed})
        row->resize(200, row->sizeHint().height());
    const QColor gold(0xe6, 0xb5, 0x54);
    const int y = selected.height() / 2;
    // x = 4 and x = 195 are the same distance from their edges. The tolerance of 5 allows for the
    // gradient between the edge and the point.
    EXPECT_TRUE(colorNear(test::renderOn(selected, ground).pixelColor(4, y), composite(withOpacity(gold, 0.32), ground), 5));
    EXPECT_TRUE(colorNear(test::renderOn(selected, ground).pixelColor(195, y), composite(withOpacity(gold, 0.18), ground), 5));
    EXPECT_TRUE(colorNear(test::renderOn(idle, ground).pixelColor(4, y), ground));
    EXPECT_TRUE(colorNear(test::renderOn(pressed, ground).pixelColor(4, y), composite(withOpacity(Qt::white, 0.08), ground)));
    EXPECT_EQ(selected.font().weight(), idle.font().weight()); // the label style sets the title font itself
}

// The curve's ends are fractions of the size, checked on two different proportions. At 200 × 400
// it runs from (-20, 380) to (220, 140), so both ends lie outside the view.
TEST_F(OlvexCinemaTest, LightTrailScalesWithTheView)
{
    for (const QSizeF size : {QSizeF(200, 400), QSizeF(320, 900)}) {
        const QPainterPath path = OlvexLightTrailSidebarBackground::trailPath(size);
        EXPECT_EQ(path.elementAt(0), QPointF(-0.1 * size.width(), 0.95 * size.height()));
        EXPECT_EQ(path.currentPosition(), QPointF(1.1 * size.width(), 0.35 * size.height()));
    }
    OlvexLightTrailSidebarBackground background;
    background.resize(200, 400);
    const QImage image = test::renderOn(background, Qt::magenta);
    EXPECT_TRUE(colorNear(image.pixelColor(100, 1), QColor(0x15, 0x18, 0x30)));
    // The glow warms the pixels along the curve's middle.
    const QPointF middle = OlvexLightTrailSidebarBackground::trailPath(QSizeF(200, 400)).pointAtPercent(0.5);
    // The background's red is only 0x15 at the top, so a value above 0x40 here must come from the
    // glow.
    EXPECT_GT(image.pixelColor(middle.toPoint()).red(), 0x40);
}

} // namespace
} // namespace olvex
