// The four button looks: palettes, and what a rendered button shows in each state.

#include "KitTestSupport.h"

#include "sharedui/OlvexButton.h"

#include <QSignalSpy>
#include <QTest>

namespace olvex {
namespace {

using test::colorNear;

// Tests compare single pixels of a rendered button with colours worked out by stacking translucent
// layers over bg(), so each one renders on bg() as well.
class OlvexButtonTest : public test::KitTest {
protected:
    QColor bg() const { return OlvexTheme::background(); }
    // A point inside the fill, clear of the border and the label.
    static QPoint fillPoint(const QWidget& button) { return QPoint(4, button.height() / 2); }
};

// The expected colours are written out rather than taken from the theme, so a change to any
// style's palette has to be made here too.
TEST_F(OlvexButtonTest, PalettesOfTheFourStyles)
{
    struct Row {
        OlvexButtonStyle style;
        QColor fill;
        QColor foreground;
        QColor border;
        double hover;
        int weight;
    };
    const QColor white(Qt::white);
    const Row rows[] = {
        {OlvexButtonStyle::primary, QColor(0x24, 0x65, 0xd6), white, withOpacity(white, 0.18), 0.14, QFont::DemiBold},
        {OlvexButtonStyle::secondary, withOpacity(QColor(0x10, 0x1e, 0x3c), 0.6), QColor(0xea, 0xf0, 0xfb),
         QColor(0x32, 0x48, 0x75), 0.12, QFont::Medium},
        {OlvexButtonStyle::tertiary, Qt::transparent, QColor(0xea, 0xf0, 0xfb), QColor(0x32, 0x48, 0x75), 0.1,
         QFont::Normal},
        {OlvexButtonStyle::danger, QColor(0xf9, 0x70, 0x66), QColor(0x06, 0x0d, 0x1f), withOpacity(white, 0.16), 0.14,
         QFont::Medium},
    };
    for (const Row& row : rows) {
        // Adds the style's number to a failure message, since all rows share the same checks.
        SCOPED_TRACE(int(row.style));
        const OlvexButtonPalette palette = buttonPalette(row.style);
        // rgba() compares 8-bit channels with alpha included, so a fill of the right colour but
        // the wrong opacity fails.
        EXPECT_EQ(palette.fill.rgba(), row.fill.rgba());
        EXPECT_EQ(palette.foreground.rgba(), row.foreground.rgba());
        // ASSERT rather than EXPECT: the next line dereferences the optional.
        ASSERT_TRUE(palette.border.has_value());
        EXPECT_EQ(palette.border->rgba(), row.border.rgba());
        EXPECT_DOUBLE_EQ(palette.hoverHighlight, row.hover);
        EXPECT_EQ(palette.weight, row.weight);
        // Every style keeps the 12 px callout size; only the weight changes.
        OlvexButton button(QStringLiteral("Label"), row.style);
        EXPECT_NEAR(fontSizePx(button.font()), 12, 0.01);
        EXPECT_EQ(button.font().weight(), row.weight);
    }
}

// Goes through rest, hover and press on one button and back to rest, checking that each layer lies
// on the one before and that none stays behind.
TEST_F(OlvexButtonTest, FillHoverAndPressLayers)
{
    OlvexButton button(QStringLiteral("Play"), OlvexButtonStyle::primary);
    const QColor fill = buttonPalette(OlvexButtonStyle::primary).fill;
    EXPECT_TRUE(colorNear(test::renderOn(button, bg()).pixelColor(fillPoint(button)), fill));

    test::hover(&button);
    EXPECT_TRUE(button.hovering());
    // 14% white over the fill: the red channel goes from 36 to 36 × 0.86 + 255 × 0.14, about 67.
    const QColor hovered = composite(withOpacity(Qt::white, 0.14), fill);
    EXPECT_TRUE(colorNear(test::renderOn(button, bg()).pixelColor(fillPoint(button)), hovered));

    // The pointer is still over the button, so the 16% black goes on top of the hover wash: red
    // falls from about 67 to about 56.
    button.setDown(true);
    const QImage pressed = test::renderOn(button, bg());
    EXPECT_TRUE(colorNear(pressed.pixelColor(fillPoint(button)), composite(withOpacity(Qt::black, 0.16), hovered)));
    // Reduce motion: darkened but not shrunk, so the edge column is still the button's.
    EXPECT_FALSE(colorNear(pressed.pixelColor(0, button.height() / 2), bg(), 1));

    // Hover and press are separate states; both have to end before the bare fill shows again.
    test::unhover(&button);
    button.setDown(false);
    EXPECT_TRUE(colorNear(test::renderOn(button, bg()).pixelColor(fillPoint(button)), fill));
}

// The counterpart of the edge check in FillHoverAndPressLayers, with motion allowed.
TEST_F(OlvexButtonTest, PressShrinksTheButtonUnlessMotionIsReduced)
{
    OlvexMotion::setReduceMotion(false);
    // The label has to be long: at 0.97 each side moves in by 1.5% of the width, so only a button
    // of about 67 px or more uncovers a whole column.
    OlvexButton button(QStringLiteral("A long enough label"), OlvexButtonStyle::primary);
    button.resize(button.sizeHint());
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, button.height() / 2));
    ASSERT_TRUE(button.isDown());
    // Scaled to 0.97 about the centre: the outermost column now shows the background.
    const QImage image = test::renderOn(button, bg());
    EXPECT_TRUE(colorNear(image.pixelColor(0, button.height() / 2), bg(), 2));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, button.height() / 2));
}

TEST_F(OlvexButtonTest, HoverEasesInUnlessMotionIsReduced)
{
    OlvexMotion::setReduceMotion(false);
    OlvexButton button(QStringLiteral("Play"), OlvexButtonStyle::primary);
    button.show();
    const QColor fill = buttonPalette(OlvexButtonStyle::primary).fill;
    const QColor hovered = composite(withOpacity(Qt::white, 0.14), fill);
    test::hover(&button);
    // Read straight after the pointer enters, when the wash must not have reached its full
    // strength yet.
    EXPECT_FALSE(colorNear(test::renderOn(button, bg()).pixelColor(fillPoint(button)), hovered, 1));
    QTest::qWait(250);
    EXPECT_TRUE(colorNear(test::renderOn(button, bg()).pixelColor(fillPoint(button)), hovered));

    // From here the change must be immediate, so the fill is checked with no wait after the
    // pointer leaves.
    OlvexMotion::setReduceMotion(true);
    test::unhover(&button);
    EXPECT_TRUE(colorNear(test::renderOn(button, bg()).pixelColor(fillPoint(button)), fill));
}

// Hovers and presses a disabled button on purpose: neither layer may show over the grey.
TEST_F(OlvexButtonTest, DisabledButtonIsGreyWithoutWashOrShade)
{
    OlvexButton button(QStringLiteral("Delete"), OlvexButtonStyle::danger);
    button.setEnabled(false);
    test::hover(&button);
    button.setDown(true);
    const QImage image = test::renderOn(button, bg());
    const QColor grey = composite(withOpacity(QColor(142, 142, 147), 0.22 * 0.55), bg());
    EXPECT_TRUE(colorNear(image.pixelColor(fillPoint(button)), grey));
    // The danger border's 0.16 white, dimmed by 0.4 and 0.55, is about 0.035. That adds at most 9
    // of 255 to a channel.
    EXPECT_TRUE(colorNear(image.pixelColor(0, button.height() / 2), composite(withOpacity(Qt::white, 0.16 * 0.4 * 0.55), grey), 4));
}

// With a transparent fill, the inside must match the background at rest and the hover wash lies
// directly on the background. The border is opaque, so its row is compared without compositing.
TEST_F(OlvexButtonTest, TertiaryShowsOnlyItsBorderUntilHovered)
{
    OlvexButton button(QStringLiteral("Dismiss"), OlvexButtonStyle::tertiary);
    QImage image = test::renderOn(button, bg());
    EXPECT_TRUE(colorNear(image.pixelColor(fillPoint(button)), bg()));
    // The 1 px border lies inside the shape: the whole top row is border.
    EXPECT_TRUE(colorNear(image.pixelColor(button.width() / 2, 0), OlvexTheme::border()));
    test::hover(&button);
    image = test::renderOn(button, bg());
    EXPECT_TRUE(colorNear(image.pixelColor(fillPoint(button)), composite(withOpacity(Qt::white, 0.1), bg())));
}

TEST_F(OlvexButtonTest, ClicksAnywhereInsideTheRoundedShapeCount)
{
    OlvexButton button(QStringLiteral("Dismiss"), OlvexButtonStyle::tertiary);
    button.resize(button.sizeHint());
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    // Only 2 px from the left edge, far from the label, yet still a click.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, button.height() / 2));
    EXPECT_EQ(clicks.count(), 1);
    // The very corner lies outside the 7 px rounding.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 0)); // (0, 0) would mean the centre
    EXPECT_EQ(clicks.count(), 1);
}

// QAbstractButton reads a single & as marking a shortcut key, so an empty shortcut shows that this
// text was not taken that way.
TEST_F(OlvexButtonTest, AmpersandIsShownNotAMnemonic)
{
    OlvexButton button(QStringLiteral("Rock & Roll"));
    const QFontMetricsF metrics(button.font());
    // The width must hold the text with its & plus 28 px. int() drops the fraction so that
    // rounding in the size hint can't fail the check.
    EXPECT_GE(button.sizeHint().width(), int(metrics.horizontalAdvance(QStringLiteral("Rock & Roll")) + 28));
    EXPECT_TRUE(button.shortcut().isEmpty());
}

} // namespace
} // namespace olvex
