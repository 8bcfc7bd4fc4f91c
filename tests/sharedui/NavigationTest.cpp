// The activity rail and the segment bar: selection marks, hover, writes, shortcuts, foot.

#include "KitTestSupport.h"

#include "sharedui/OlvexActivityRail.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexMetrics.h"
#include "sharedui/OlvexSegmentBar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

namespace olvex {
namespace {

using test::colorNear;

// Drives the rail and the segment bar without showing a window: widgets are laid out and drawn
// into an image, and single pixels are compared with colours blended from the theme. The rail
// tests share these numbered items, with ids i0, i1 and so on, and the fixture's probes, which
// read button positions and so need a drawn rail. Clicks and shortcuts are checked through the
// selectionWritten signal, which fires for a choice by the user even if it repeats the current
// selection.
QList<OlvexRailItem> railItems(int count)
{
    QList<OlvexRailItem> items;
    for (int i = 0; i < count; ++i)
        items.append({QStringLiteral("i%1").arg(i), QStringLiteral("Item %1").arg(i), OlvexSymbol("music.note")});
    return items;
}

class OlvexActivityRailTest : public test::KitTest {
protected:
    // The rail laid out 400 px tall and drawn.
    QImage draw(OlvexActivityRail& rail)
    {
        // An explicit size keeps renderOn from falling back to the size hint. Magenta is far from
        // the colours expected here, so a spot the rail leaves unpainted fails the comparison.
        rail.resize(int(OlvexShellMetrics::railWidth), 400);
        return test::renderOn(rail, Qt::magenta);
    }
    // A pixel of the fill near the top of item `index`, clear of symbol and indicator.
    static QColor fillOf(const QImage& image, const OlvexActivityRail& rail, int index)
    {
        // The button's geometry is used directly as image coordinates and means something only
        // once draw() has laid the rail out.
        const QRect box = rail.itemButtons().at(index)->geometry();
        return image.pixelColor(box.left() + 10, box.top() + 3);
    }
    static QColor indicatorOf(const QImage& image, const OlvexActivityRail& rail, int index)
    {
        const QRect box = rail.itemButtons().at(index)->geometry();
        // One pixel in from the left lies inside the 3 px bar, and the vertical centre lies inside
        // its 22 px height.
        return image.pixelColor(box.left() + 1, box.center().y());
    }
};

TEST_F(OlvexActivityRailTest, SelectedItemHasTheFillAndTheLeadingBar)
{
    OlvexActivityRail rail;
    rail.setItems(railItems(3));
    rail.setSelection(QStringLiteral("i1"));
    const QImage image = draw(rail);
    const QColor chrome = OlvexTheme::chrome();
    const QColor accent = OlvexTheme::accent();
    EXPECT_EQ(rail.width(), 64);
    // The fill is translucent, so the expected pixel is 18% accent blended over the chrome beneath
    // it.
    EXPECT_TRUE(colorNear(fillOf(image, rail, 1), composite(withOpacity(accent, 0.18), chrome)));
    EXPECT_TRUE(colorNear(indicatorOf(image, rail, 1), accent));
    // The bar is 3 px wide and 22 px tall, flush with the rail's edge.
    const QRect box = rail.itemButtons().at(1)->geometry();
    // The bar covers columns 0 to 2, so column 3 is the first outside it. Its half height is 11
    // px, so 12 px above the centre is just past its end. The wide tolerance of 20 demands a clear
    // difference from the accent.
    EXPECT_FALSE(colorNear(image.pixelColor(3, box.center().y()), accent, 20));
    EXPECT_FALSE(colorNear(image.pixelColor(0, box.center().y() - 12), accent, 20));
    for (const int other : {0, 2}) {
        EXPECT_TRUE(colorNear(fillOf(image, rail, other), chrome));
        EXPECT_TRUE(colorNear(indicatorOf(image, rail, other), chrome));
    }
}

TEST_F(OlvexActivityRailTest, SelectionMatchingNoItemMarksNone)
{
    OlvexActivityRail rail;
    rail.setItems(railItems(3));
    // An unknown id must not fall back to the first item or to a former selection.
    rail.setSelection(QStringLiteral("missing"));
    const QImage image = draw(rail);
    for (int index = 0; index < 3; ++index) {
        EXPECT_TRUE(colorNear(fillOf(image, rail, index), OlvexTheme::chrome()));
        EXPECT_TRUE(colorNear(indicatorOf(image, rail, index), OlvexTheme::chrome()));
    }
}

TEST_F(OlvexActivityRailTest, HoverShowsTheControlFillOnUnselectedItemsOnly)
{
    OlvexActivityRail rail;
    rail.setItems(railItems(2));
    rail.setSelection(QStringLiteral("i0"));
    // Both items get the enter event, so the selected one proves that hover neither replaces its
    // fill nor adds to it.
    test::hover(rail.itemButtons().at(0));
    test::hover(rail.itemButtons().at(1));
    const QImage image = draw(rail);
    const QColor chrome = OlvexTheme::chrome();
    EXPECT_TRUE(colorNear(fillOf(image, rail, 1), composite(withOpacity(OlvexTheme::control(), 0.5), chrome)));
    EXPECT_TRUE(colorNear(fillOf(image, rail, 0), composite(withOpacity(OlvexTheme::accent(), 0.18), chrome)));
}

TEST_F(OlvexActivityRailTest, ClickWritesTheIdAlsoWhenAlreadySelected)
{
    OlvexActivityRail rail;
    rail.setItems(railItems(3));
    rail.setSelection(QStringLiteral("i1"));
    // Lays the buttons out first, as a simulated click aims at the centre of the button.
    draw(rail);
    QSignalSpy writes(&rail, &OlvexActivityRail::selectionWritten);
    QTest::mouseClick(rail.itemButtons().at(1), Qt::LeftButton);
    QTest::mouseClick(rail.itemButtons().at(2), Qt::LeftButton);
    // Two clicks give two writes although i1 was selected beforehand. The rail also takes over the
    // clicked id itself, with no setSelection call from outside.
    ASSERT_EQ(writes.count(), 2);
    EXPECT_EQ(writes.at(0).at(0).toString(), QStringLiteral("i1"));
    EXPECT_EQ(writes.at(1).at(0).toString(), QStringLiteral("i2"));
    EXPECT_EQ(rail.selection(), QStringLiteral("i2"));
}

TEST_F(OlvexActivityRailTest, FirstNineItemsGetCtrlDigitShortcuts)
{
    OlvexActivityRail rail;
    rail.setItems(railItems(11));
    // Shortcuts are off until asked for. With 11 items the last two get none, as there are nine
    // digit keys from 1 to 9.
    EXPECT_TRUE(rail.findChildren<QShortcut*>().isEmpty());
    rail.setKeyboardShortcuts(true);
    const QList<QShortcut*> shortcuts = rail.findChildren<QShortcut*>();
    ASSERT_EQ(shortcuts.size(), 9);
    QSignalSpy writes(&rail, &OlvexActivityRail::selectionWritten);
    for (int index = 0; index < 9; ++index) {
        // Relies on the shortcuts being found in item order and on Qt's digit key codes being
        // consecutive: index 4 is Ctrl+5.
        EXPECT_EQ(shortcuts[index]->key(), QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_1 + index))));
        // Emitting the signal directly avoids the need for a shown window with keyboard focus.
        emit shortcuts[index]->activated();
        EXPECT_EQ(rail.selection(), QStringLiteral("i%1").arg(index));
    }
    EXPECT_EQ(writes.count(), 9);
    rail.setKeyboardShortcuts(false);
    // The shortcuts must be gone at once, since no event loop runs here that could carry out a
    // deferred deletion.
    EXPECT_TRUE(rail.findChildren<QShortcut*>().isEmpty());
}

TEST_F(OlvexActivityRailTest, BadgeSitsEightPixelsAboveTheBottomWidget)
{
    OlvexActivityRail rail;
    rail.setItems(railItems(2));
    auto* bottom = new QLabel(QStringLiteral("B"));
    rail.setBottomWidget(bottom);
    rail.setBadge(OlvexRailBadge{QStringLiteral("PRO"), QColor(0xe8, 0xc2, 0x5a), QStringLiteral("Maker build")});
    draw(rail);
    QWidget* badge = rail.badgeView();
    // Asks isHidden because the rail is never shown, so isVisible would be false even for a badge
    // in place.
    ASSERT_FALSE(badge->isHidden());
    // QRect's bottom() is the last row inside the rectangle, hence the extra 1: a badge ending at
    // row 300 and a widget starting at row 309 are 8 px apart.
    EXPECT_EQ(bottom->geometry().top() - badge->geometry().bottom() - 1, 8);
    // The same counting at the foot: in a rail 400 px tall the widget's last row is 387, which
    // leaves 12 px below it.
    EXPECT_EQ(rail.height() - 12 - 1, bottom->geometry().bottom());
    EXPECT_EQ(badge->toolTip(), QStringLiteral("Maker build"));
    rail.setBadge(std::nullopt);
    EXPECT_TRUE(badge->isHidden());
}

TEST_F(OlvexActivityRailTest, TitlesWrapToTwoLinesShrinkThenElide)
{
    QFont font;
    EXPECT_EQ(OlvexActivityRail::titleLines(QStringLiteral("Library"), &font), QStringList{QStringLiteral("Library")});
    // titleLines also reports the font it settled on through the pointer. A title that fits keeps
    // the full 10.5 px.
    EXPECT_NEAR(fontSizePx(font), 10.5, 0.01);
    const QStringList longTitle =
        OlvexActivityRail::titleLines(QStringLiteral("Convert and export everything you have at once"), &font);
    ASSERT_EQ(longTitle.size(), 2);
    EXPECT_TRUE(longTitle.last().endsWith(QChar(0x2026)));
    // Too long even for two lines, the title first shrinks to 90% (9.45 px), and what still
    // doesn't fit ends in an ellipsis.
    EXPECT_NEAR(fontSizePx(font), 10.5 * 0.9, 0.01);
}

class OlvexSegmentBarTest : public test::KitTest {
protected:
    static QList<OlvexSegment> twoSegments()
    {
        return {{QStringLiteral("a"), QStringLiteral("Songs")}, {QStringLiteral("b"), QStringLiteral("Albums")}};
    }
    // Draws one pill by itself, so pixel positions count from the pill's own corner and not from
    // the bar's.
    QImage drawPill(QWidget* pill) { return test::renderOn(*pill, OlvexTheme::background()); }
};

TEST_F(OlvexSegmentBarTest, FewerThanTwoSegmentsShowNothingNotEvenTrailing)
{
    for (const QList<OlvexSegment>& segments :
         {QList<OlvexSegment>{}, QList<OlvexSegment>{{QStringLiteral("a"), QStringLiteral("Only")}}}) {
        OlvexSegmentBar bar;
        auto* trailing = new QLabel(QStringLiteral("trailing"));
        // Set before the segments, so the bar has to hide a widget it already holds.
        bar.setTrailingWidget(trailing);
        bar.setSegments(segments);
        EXPECT_TRUE(trailing->isHidden());
        // A maximum height of zero makes the bar give up its space in the surrounding layout, not
        // just its contents.
        EXPECT_EQ(bar.maximumHeight(), 0);
        for (QWidget* pill : bar.pills())
            EXPECT_TRUE(pill->isHidden());
    }
    OlvexSegmentBar bar;
    auto* trailing = new QLabel(QStringLiteral("trailing"));
    bar.setTrailingWidget(trailing);
    // Two segments are the smallest number that shows the bar, and they bring the trailing widget
    // with them.
    bar.setSegments(twoSegments());
    EXPECT_FALSE(trailing->isHidden());
    EXPECT_GT(bar.sizeHint().height(), 0);
}

TEST_F(OlvexSegmentBarTest, SelectedPillIsSemiboldFilledAndOutlined)
{
    OlvexSegmentBar bar;
    bar.setSegments(twoSegments());
    bar.setSelection(QStringLiteral("b"));
    QWidget* plain = bar.pills().at(0);
    QWidget* selected = bar.pills().at(1);
    EXPECT_EQ(plain->font().weight(), QFont::Normal);
    EXPECT_EQ(selected->font().weight(), QFont::DemiBold);
    EXPECT_NEAR(fontSizePx(selected->font()), 12.5, 0.01);
    const QColor bg = OlvexTheme::background();
    const QColor accent = OlvexTheme::accent();
    QImage image = drawPill(selected);
    EXPECT_TRUE(colorNear(image.pixelColor(3, selected->height() / 2), composite(withOpacity(accent, 0.16), bg)));
    // The outline lies over the fill, so the blend is nested: 45% accent over the result of 16%
    // accent over the background.
    EXPECT_TRUE(colorNear(image.pixelColor(selected->width() / 2, 0),
                          composite(withOpacity(accent, 0.45), composite(withOpacity(accent, 0.16), bg))));
    image = drawPill(plain);
    EXPECT_TRUE(colorNear(image.pixelColor(3, plain->height() / 2), bg));
    EXPECT_TRUE(colorNear(image.pixelColor(plain->width() / 2, 0), bg));
}

TEST_F(OlvexSegmentBarTest, HoverTintsOnlyUnselectedPills)
{
    OlvexSegmentBar bar;
    bar.setSegments(twoSegments());
    bar.setSelection(QStringLiteral("a"));
    const QColor bg = OlvexTheme::background();
    QWidget* selected = bar.pills().at(0);
    QWidget* plain = bar.pills().at(1);
    const QColor before = drawPill(selected).pixelColor(3, selected->height() / 2);
    test::hover(selected);
    test::hover(plain);
    // The same pixel drawn twice must match exactly, so no tolerance is used.
    EXPECT_EQ(drawPill(selected).pixelColor(3, selected->height() / 2), before);
    EXPECT_TRUE(colorNear(drawPill(plain).pixelColor(3, plain->height() / 2),
                          composite(withOpacity(OlvexTheme::chrome(), 0.5), bg)));
}

TEST_F(OlvexSegmentBarTest, ClickWritesTheIdAlsoWhenAlreadySelected)
{
    OlvexSegmentBar bar;
    bar.setSegments(twoSegments());
    bar.setSelection(QStringLiteral("a"));
    QSignalSpy writes(&bar, &OlvexSegmentBar::selectionWritten);
    // The cast is unchecked and holds only while the pills are buttons.
    auto* pill = static_cast<QAbstractButton*>(bar.pills().at(0));
    // The bar was never laid out, so the pill gets a real size here for the click to land in.
    pill->resize(pill->sizeHint());
    QTest::mouseClick(pill, Qt::LeftButton);
    ASSERT_EQ(writes.count(), 1);
    EXPECT_EQ(writes.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(pill->toolTip(), QStringLiteral("Songs"));
}

} // namespace
} // namespace olvex
