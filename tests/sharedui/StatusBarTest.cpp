// The status bar's frame and the chips: fill, symbol, tooltip and click behaviour.

#include "KitTestSupport.h"

#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

namespace olvex {
namespace {

using test::colorNear;

class OlvexStatusBarTest : public test::KitTest {};

TEST_F(OlvexStatusBarTest, KeepsItsHeightAndPushesTrailingToTheEnd)
{
    OlvexStatusBar bar;
    // A 60 px minimum in the trailing group, plus the 100 px asked for in resize below, both push
    // the bar to grow; it has to come out at 26 px regardless.
    auto* tall = new QLabel(QStringLiteral("tall"));
    tall->setMinimumHeight(60);
    bar.trailingLayout()->addWidget(tall);
    auto* chip = new OlvexStatusChip(QStringLiteral("12 tracks"), std::nullopt, OlvexTheme::accent());
    bar.trailingLayout()->addWidget(chip);
    bar.resize(600, 100);
    // Drawn over magenta, so a spot the bar left unpainted would fail the chrome check at (3, 3).
    const QImage image = test::renderOn(bar, Qt::magenta);
    EXPECT_EQ(bar.height(), 26);
    // Nothing leads, yet the trailing group ends 12 px from the right edge.
    EXPECT_EQ(chip->geometry().right(), 600 - 12 - 1);
    EXPECT_TRUE(colorNear(image.pixelColor(3, 3), OlvexTheme::chrome()));
}

TEST_F(OlvexStatusBarTest, ChipFillIsItsTintAtTwelvePercent)
{
    for (const QColor& tint : {OlvexTheme::textSecondary(), OlvexTheme::accent()}) {
        OlvexStatusChip chip(QStringLiteral("Nothing playing"), QString(OlvexSymbol("music.note")), tint);
        const QImage image = test::renderOn(chip, OlvexTheme::background());
        // The pixel is near the left edge at half height, away from the text and the corners. The
        // expected colour is the tint laid at 12% over the background: for the dark accent the red
        // channel is 62 × 0.12 + 6 × 0.88, about 13.
        EXPECT_TRUE(colorNear(image.pixelColor(2, chip.height() / 2), composite(withOpacity(tint, 0.12), OlvexTheme::background())));
        EXPECT_NEAR(fontSizePx(chip.font()), 11, 0.01);
    }
}

TEST_F(OlvexStatusBarTest, ChipWithoutSymbolKeepsPaddingAndFill)
{
    OlvexStatusChip plain(QStringLiteral("Text"), std::nullopt, OlvexTheme::accent());
    OlvexStatusChip withSymbol(QStringLiteral("Text"), QString(OlvexSymbol("lock.fill")), OlvexTheme::accent());
    // A symbol may widen a chip but not make it taller, so chips with and without one line up in
    // the bar.
    EXPECT_LT(plain.sizeHint().width(), withSymbol.sizeHint().width());
    EXPECT_EQ(plain.sizeHint().height(), withSymbol.sizeHint().height());
    const QFontMetricsF metrics(plain.font());
    // The text's advance is rounded up before the 16 px of padding is added, so a fraction of a
    // pixel never cuts the text: an advance of 22.3 gives 23 + 16 = 39. Measuring with the chip's
    // own font keeps the figure right whatever font is in use.
    EXPECT_EQ(plain.sizeHint().width(), int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Text")))) + 16);
}

TEST_F(OlvexStatusBarTest, ChipWithActionIsAButtonAndWithoutIgnoresClicks)
{
    int runs = 0;
    OlvexStatusChip label(QStringLiteral("Label"), std::nullopt, OlvexTheme::accent());
    label.resize(label.sizeHint());
    // With no position given, mouseClick aims at the widget's centre, hence the resize to the size
    // hint first. This chip has no callback and takes no focus.
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(label.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(label.toolTip().isEmpty());
    // The chip's text doubles as its accessible name.
    EXPECT_EQ(label.accessibleName(), QStringLiteral("Label"));

    // The callback holds runs by reference, so the counter is declared before the chip and
    // outlives it.
    OlvexStatusChip button(QStringLiteral("Library"), std::nullopt, OlvexTheme::accent(), QStringLiteral("Open the library"),
                           [&runs] { ++runs; });
    button.resize(button.sizeHint());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(button.toolTip(), QStringLiteral("Open the library"));
    EXPECT_TRUE(button.hasAction());
    EXPECT_FALSE(label.hasAction());
}

TEST_F(OlvexStatusBarTest, TooltipsShowOutsideTextLiterally)
{
    OlvexStatusChip chip(QStringLiteral("Now playing"), std::nullopt, OlvexTheme::accent(),
                         QStringLiteral("<b>Song</b> & <i>Artist</i>"));
    // Qt shows a tooltip that looks like markup as rich text, so a song title with tags in it must
    // arrive escaped. The check is for containment, which leaves room for markup the chip may wrap
    // around the escaped text.
    EXPECT_TRUE(chip.toolTip().contains(QStringLiteral("&lt;b&gt;Song&lt;/b&gt; &amp; &lt;i&gt;Artist&lt;/i&gt;")));
    EXPECT_FALSE(chip.toolTip().contains(QStringLiteral("<b>")));
}

} // namespace
} // namespace olvex
