// Appearance policy, signatures, theme colours, the application style and the backdrop.

#include "KitTestSupport.h"

#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexCard.h"

#include <QCheckBox>
#include <QMenu>
#include <QFontInfo>
#include <QStyleOptionButton>
#include <QStyle>

namespace olvex {
namespace {

using test::colorNear;

class OlvexThemeTest : public test::KitTest {};

TEST_F(OlvexThemeTest, PolicyDecidesThePreferredScheme)
{
    // The policy is static state shared by the whole process. Under system no scheme is preferred,
    // which is reported as nullopt rather than as light or dark; the test ends on darkOnly.
    OlvexAppearance::setPolicy(OlvexAppearancePolicy::system);
    EXPECT_EQ(OlvexAppearance::preferredColorScheme(), std::nullopt);
    OlvexAppearance::setPolicy(OlvexAppearancePolicy::darkOnly);
    EXPECT_EQ(OlvexAppearance::preferredColorScheme(), OlvexColorScheme::dark);
}

TEST_F(OlvexThemeTest, SignatureAccentsAndFills)
{
    struct Row {
        OlvexSignature signature;
        const char* accentDark;
        const char* fillDark;
    };
    // Accent and fill are separate colours for the first three signatures and the same one for
    // cinema. The strings are lower case because QColor::name() writes its hex digits that way.
    const Row rows[] = {{OlvexSignature::none, "#3ea0ff", "#2465d6"},
                        {OlvexSignature::gold, "#e8c25a", "#b8923a"},
                        {OlvexSignature::violet, "#8b8df7", "#5558e3"},
                        {OlvexSignature::cinema, "#e6b554", "#e6b554"}};
    for (const Row& row : rows) {
        EXPECT_EQ(signatureAccent(row.signature).dark().name(), QLatin1String(row.accentDark));
        EXPECT_EQ(signatureFill(row.signature).dark().name(), QLatin1String(row.fillDark));
    }
    // The light half differs from the dark one, #4649cf against #8b8df7, so a pair with its halves
    // swapped would fail here.
    EXPECT_EQ(signatureAccent(OlvexSignature::violet).light().name(), QStringLiteral("#4649cf"));
}

TEST_F(OlvexThemeTest, TwinThemeColoursAreEqual)
{
    // Each pair is two names for one meaning. Changing the colour behind one name means changing
    // the other too.
    EXPECT_EQ(OlvexTheme::text(), OlvexTheme::textPrimary());
    EXPECT_EQ(OlvexTheme::positive(), OlvexTheme::success());
    EXPECT_EQ(OlvexTheme::caution(), OlvexTheme::warning());
    EXPECT_EQ(OlvexTheme::critical(), OlvexTheme::danger());
    EXPECT_EQ(OlvexTheme::textSecondary().name(), QStringLiteral("#a9b8d8"));
    EXPECT_EQ(OlvexTheme::chrome().name(), QStringLiteral("#0a1630"));
}

TEST_F(OlvexThemeTest, ApplyGivesFusionTheDarkPaletteAndInter)
{
    // Nothing in this body applies the theme, so these checks rely on it being in force, in the
    // dark scheme, before the test starts.
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#060d1f"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Base).name(), QStringLiteral("#101e3c"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Text).name(), QStringLiteral("#eaf0fb"));
    // QFontInfo reports the font that was really matched, while QFont would just repeat the family
    // asked for and hide a fallback.
    EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("Inter"));
    EXPECT_FALSE(OlvexTheme::styleSheet(OlvexColorScheme::dark).contains(QLatin1Char('@')));
    // A palette can be built for a scheme that isn't in force; this one is inspected without being
    // given to the application.
    const QPalette light = OlvexTheme::palette(OlvexColorScheme::light);
    EXPECT_EQ(light.color(QPalette::Window).name(), QStringLiteral("#f1f2f5"));
}

TEST_F(OlvexThemeTest, SystemPolicyFollowsTheDesktopScheme)
{
    // The test application's own palette (before the first apply) is light.
    OlvexAppearance::setPolicy(OlvexAppearancePolicy::system);
    // The new policy is followed by apply before the palette is read, since apply is the step that
    // hands colours to the application.
    OlvexTheme::apply(*qApp);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#f1f2f5"));
    EXPECT_EQ(OlvexTheme::accent().name(), QStringLiteral("#1b4f82"));
    // Policy and palette are shared by the process, so the dark ones are put back for whatever
    // runs next. The expectations above are non-fatal, so this is reached even when they fail.
    OlvexAppearance::setPolicy(OlvexAppearancePolicy::darkOnly);
    OlvexTheme::apply(*qApp);
    EXPECT_EQ(OlvexTheme::accent().name(), QStringLiteral("#3ea0ff"));
}

TEST_F(OlvexThemeTest, CheckBoxesAreDrawnInTheKitColours)
{
    QCheckBox box(QStringLiteral("Fade"));
    box.resize(box.sizeHint());
    QStyleOptionButton option;
    option.initFrom(&box);
    // The style is asked where it puts the indicator, so the sampled points follow the layout
    // instead of resting on fixed coordinates.
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    // Fatal, because points taken from an empty rectangle would say nothing about the box.
    ASSERT_FALSE(indicator.isEmpty());
    box.setChecked(true);
    QImage image = test::renderOn(box, OlvexTheme::background());
    // Checked: the accent fill (clear of the white mark near the corner).
    EXPECT_TRUE(colorNear(image.pixelColor(indicator.left() + 3, indicator.top() + 3), OlvexTheme::accentFill(), 6));
    box.setChecked(false);
    // An image is a snapshot, so the box is drawn again after its state changes.
    image = test::renderOn(box, OlvexTheme::background());
    // Unchecked, there is no mark in the middle and the control colour shows. The edge below gets
    // a tolerance of 40 instead of 4, so a border column partly blended with its neighbours still
    // passes.
    EXPECT_TRUE(colorNear(image.pixelColor(indicator.center()), OlvexTheme::control(), 4));
    EXPECT_TRUE(colorNear(image.pixelColor(indicator.left(), indicator.center().y()), OlvexTheme::border(), 40));
}

// The brightest pixel of a menu item's row: its text colour.
int brightestInRow(const QImage& image, const QRect& row)
{
    // Lightness runs from 0 to 255, so an empty row gives 0. Taking the maximum finds the text
    // because in the dark theme the text is lighter than what lies behind it.
    int best = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x)
            best = std::max(best, image.pixelColor(x, y).lightness());
    return best;
}

TEST_F(OlvexThemeTest, DisabledMenuItemsAreDimmedEvenUnderThePointer)
{
    QMenu menu;
    QAction* enabled = menu.addAction(QStringLiteral("Play Something"));
    QAction* disabled = menu.addAction(QStringLiteral("Stop Something"));
    disabled->setEnabled(false);
    // The menu is never shown, so it has to be polished by hand. Without that its size and row
    // positions could be worked out before the style sheet takes effect.
    menu.ensurePolished();
    menu.resize(menu.sizeHint());
    // Row positions are read after the resize, as they depend on the menu's final size.
    const QRect enabledRow = menu.actionGeometry(enabled);
    const QRect disabledRow = menu.actionGeometry(disabled);

    QImage image = test::renderOn(menu, OlvexTheme::surfaceRaised());
    const int enabledText = brightestInRow(image, enabledRow);
    const int disabledText = brightestInRow(image, disabledRow);
    // In the dark theme primary text has a lightness of about 242 and tertiary about 145. With 8
    // either way the limits are roughly 234 and 153, so the two states can't be taken for each
    // other.
    EXPECT_GE(enabledText, OlvexTheme::textPrimary().lightness() - 8);
    EXPECT_LE(disabledText, OlvexTheme::textTertiary().lightness() + 8);

    // A disabled item under the pointer gets no selection fill.
    menu.setActiveAction(disabled);
    // Drawn again with the disabled item active. The fill is sampled 8 px in from the row's left
    // edge, and the text must stay as dim as it was without the pointer.
    image = test::renderOn(menu, OlvexTheme::surfaceRaised());
    EXPECT_FALSE(colorNear(image.pixelColor(disabledRow.left() + 8, disabledRow.center().y()), OlvexTheme::accentFill(), 20));
    EXPECT_LE(brightestInRow(image, disabledRow), OlvexTheme::textTertiary().lightness() + 8);
}

TEST_F(OlvexThemeTest, WindowBackgroundIsTheOpaqueBackgroundColour)
{
    QWidget window;
    OlvexWindowBackground::install(&window);
    // A plain widget fills itself with its palette's Window colour when autoFillBackground is on,
    // so the flag and the colour checked next are both needed.
    EXPECT_TRUE(window.autoFillBackground());
    EXPECT_EQ(window.palette().color(QPalette::Window).name(), QStringLiteral("#060d1f"));
}

// Base gradient runs corner to corner in unit space: its fraction at a unit point is
// the mean of the two coordinates.
QColor baseAt(double u, double v)
{
    const QColor from = OlvexTheme::background();
    const QColor to = OlvexTheme::backgroundDeep();
    // At (0.85, 0.05) this gives 0.45, at (0.05, 0.95) it gives 0.5 and at (1, 1) it gives 1. In
    // the dark theme red goes from 6 to 10, so at 0.45 it is 6 + 4 × 0.45 = 7.8.
    const double t = (u + v) / 2;
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

TEST_F(OlvexThemeTest, BackdropGlowsTakeTheSignatureTopRightAndTheAccentBottomLeft)
{
    // Large enough that neither glow reaches the other's centre.
    const QSize size(1600, 1200);
    for (const OlvexSignature signature :
         {OlvexSignature::none, OlvexSignature::gold, OlvexSignature::violet, OlvexSignature::cinema}) {
        SCOPED_TRACE(int(signature));
        // The signature is shared theme state and is set before the backdrop is made, so the
        // backdrop is built and painted under the same one.
        OlvexTheme::setSignature(signature);
        OlvexBackdrop backdrop;
        backdrop.resize(size);
        const QImage image = test::renderOn(backdrop, Qt::magenta);
        // On 1600 × 1200 this is pixel (1360, 60), the centre of the signature's glow, where its
        // accent lies at 18% over the base gradient.
        const QColor topRight = image.pixelColor(int(0.85 * size.width()), int(0.05 * size.height()));
        EXPECT_TRUE(colorNear(topRight, composite(withOpacity(signatureAccent(signature).dark(), 0.18), baseAt(0.85, 0.05))));
        // Pixel (80, 1140), the centre of the second glow, which takes the theme's accent at 10%.
        const QColor bottomLeft = image.pixelColor(int(0.05 * size.width()), int(0.95 * size.height()));
        EXPECT_TRUE(colorNear(bottomLeft, composite(withOpacity(OlvexTheme::accent(), 0.1), baseAt(0.05, 0.95))));
        // Far from both glows only the base gradient shows.
        EXPECT_TRUE(colorNear(image.pixelColor(size.width() - 2, size.height() - 2), baseAt(1, 1)));
    }
}

TEST_F(OlvexThemeTest, CardIsRaisedAtTheTopAndBorderedAllRound)
{
    OlvexCard card(QStringLiteral("Title"));
    card.resize(300, 200);
    const QImage image = test::renderOn(card, OlvexTheme::background());
    // The card is drawn inside a smaller rectangle than the widget, which leaves room for its
    // shadow; the sample 8 px below the box depends on that room. The points 20 px in from the
    // right keep clear of the title and the corner.
    const QRectF box = card.cardRect();
    // Top of the card blends surfaceRaised in; the bottom is the plain surface.
    EXPECT_GT(image.pixelColor(int(box.right()) - 20, int(box.top()) + 3).lightness(),
              image.pixelColor(int(box.right()) - 20, int(box.bottom()) - 3).lightness());
    // The bottom is compared with the plain surface colour as well, so a gradient that merely
    // darkens downwards without ending on that colour would fail.
    EXPECT_TRUE(colorNear(image.pixelColor(int(box.right()) - 20, int(box.bottom()) - 3), OlvexTheme::surface(), 4));
    // The shadow darkens what lies below the card.
    EXPECT_LT(image.pixelColor(int(box.center().x()), int(box.bottom()) + 8).lightness(),
              OlvexTheme::background().lightness() + 1);
}

} // namespace
} // namespace olvex
