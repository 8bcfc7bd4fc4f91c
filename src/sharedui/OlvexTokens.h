/*
 * Colours come in two layers: OlvexColorToken holds fixed base colours, and OlvexSemantic combines
 * two of them into a light/dark pair named for its use. Drawing code takes a pair and calls
 * color() with the widget being painted, which finds the scheme through colorSchemeOf() and hands
 * it to resolve(). Code that already knows the scheme, such as the palette builder, calls
 * resolve() directly. Sizes, radii and gaps are plain numbers with no scheme.
 */
#pragma once

// The kit's visual vocabulary: base colours, light/dark colour pairs, radii, spacing and
// type sizes. Everything here is a compile-time constant, so any thread may read it; only
// OlvexDynamicColor::color() and the fonts (main thread) consult the running application.

#include <QColor>
#include <QFont>

#include <optional>
#include <span>

// A forward declaration is enough, as widgets appear here only as pointers; this keeps the widget
// headers out of files that need just the constants.
class QWidget;

namespace olvex {

// One sRGB colour at full opacity; the components (0…1) are the token values.
struct OlvexRgb {
    // Defaults to black. The components are not range-checked, so a new token must stay within
    // 0…1.
    double red = 0;
    double green = 0;
    double blue = 0;
    QColor toColor() const
    {
        // The casts are explicit because Qt 6's fromRgbF() takes float. Four decimals suffice to
        // land on the 8-bit value: amber400 comes out as 247, 184, 75.
        return QColor::fromRgbF(float(red), float(green), float(blue));
    }
};

// The base palette, in declaration order.
namespace OlvexColorToken {
// Where a family has several numbers, the higher number is the darker colour: amber700 is darker
// than amber400. The cinema colours and white carry no number.
inline constexpr OlvexRgb amber400{0.9686, 0.7216, 0.2941};
inline constexpr OlvexRgb amber700{0.6314, 0.302, 0};
inline constexpr OlvexRgb azure400{0.2431, 0.6275, 1};
inline constexpr OlvexRgb azure700{0.1059, 0.3098, 0.5098};
inline constexpr OlvexRgb dusk500{0.1569, 0.1882, 0.302};
inline constexpr OlvexRgb dusk600{0.1176, 0.149, 0.2549};
inline constexpr OlvexRgb dusk700{0.0824, 0.0941, 0.1882};
inline constexpr OlvexRgb dusk800{0.0627, 0.0784, 0.1529};
inline constexpr OlvexRgb cinemaAmber{0.949, 0.6902, 0.302};
inline constexpr OlvexRgb cinemaBlue{0.4, 0.6588, 0.9686};
inline constexpr OlvexRgb cinemaGoldLight{0.9804, 0.7804, 0.3608};
inline constexpr OlvexRgb cinemaGold{0.902, 0.7098, 0.3294};
inline constexpr OlvexRgb cinemaBrown{0.1216, 0.0784, 0.0196};
inline constexpr OlvexRgb cinemaGreen{0.3804, 0.7804, 0.549};
inline constexpr OlvexRgb cinemaRed{0.9216, 0.3804, 0.3804};
inline constexpr OlvexRgb cobalt600{0.1412, 0.3961, 0.8392};
inline constexpr OlvexRgb frost100{0.9176, 0.9412, 0.9843};
inline constexpr OlvexRgb frost300{0.6627, 0.7216, 0.8471};
inline constexpr OlvexRgb frost500{0.4784, 0.5373, 0.6627};
inline constexpr OlvexRgb line300{0.6824, 0.7176, 0.7843};
inline constexpr OlvexRgb line700{0.1961, 0.2824, 0.4588};
inline constexpr OlvexRgb gold300{0.9098, 0.7608, 0.3529};
inline constexpr OlvexRgb gold500{0.7216, 0.5725, 0.2275};
inline constexpr OlvexRgb gold700{0.5412, 0.4275, 0.1216};
inline constexpr OlvexRgb green400{0.2431, 0.8353, 0.5961};
inline constexpr OlvexRgb green700{0.0549, 0.4784, 0.3216};
// The navy entries are not in numeric order: 950 is the darkest and 700 the lightest. The
// catalogue repeats this order.
inline constexpr OlvexRgb navy700{0.0941, 0.149, 0.2627};
inline constexpr OlvexRgb navy950{0.0235, 0.051, 0.1216};
inline constexpr OlvexRgb navy900{0.0392, 0.0863, 0.1882};
inline constexpr OlvexRgb navy800{0.0627, 0.1176, 0.2353};
inline constexpr OlvexRgb white{1, 1, 1};
inline constexpr OlvexRgb paper50{0.9686, 0.9686, 0.9804};
inline constexpr OlvexRgb paper100{0.9451, 0.949, 0.9608};
inline constexpr OlvexRgb paper150{0.9294, 0.9333, 0.949};
inline constexpr OlvexRgb paper200{0.902, 0.9059, 0.9216};
inline constexpr OlvexRgb slate500{0.4196, 0.4471, 0.502};
inline constexpr OlvexRgb slate600{0.2941, 0.3333, 0.3882};
inline constexpr OlvexRgb slate900{0.0667, 0.0941, 0.1529};
inline constexpr OlvexRgb red400{0.9765, 0.4392, 0.4};
inline constexpr OlvexRgb red700{0.7608, 0.2627, 0.2196};
inline constexpr OlvexRgb teal300{0.2392, 0.8392, 0.8039};
inline constexpr OlvexRgb teal700{0.051, 0.4667, 0.4549};
inline constexpr OlvexRgb teal800{0.0392, 0.3725, 0.3608};
inline constexpr OlvexRgb violet200{0.6471, 0.651, 1};
inline constexpr OlvexRgb violet300{0.5451, 0.5529, 0.9686};
inline constexpr OlvexRgb violet500{0.3333, 0.3451, 0.8902};
inline constexpr OlvexRgb violet700{0.2745, 0.2863, 0.8118};
} // namespace OlvexColorToken

// Has no value for "unknown"; that case is expressed by an empty std::optional, as in resolve().
enum class OlvexColorScheme { light, dark };

// The colour scheme a widget is drawn in: dark when its palette's window colour is dark.
// Without a widget, the application palette decides. Main thread.
OlvexColorScheme colorSchemeOf(const QWidget* drawnIn = nullptr);

// A colour for the light appearance and one for the dark; color() picks by appearance.
struct OlvexDynamicColor {
    // The pairs below are initialised by position, light first. Swapping the two tokens still
    // compiles and merely shows the wrong colour in each scheme.
    OlvexRgb lightRgb;
    OlvexRgb darkRgb;

    QColor light() const { return lightRgb.toColor(); }
    QColor dark() const { return darkRgb.toColor(); }
    // No known appearance resolves to the light colour. Any thread.
    QColor resolve(std::optional<OlvexColorScheme> scheme) const
    {
        // An empty optional compares unequal to any scheme, so it takes the light branch without a
        // separate check.
        return scheme == OlvexColorScheme::dark ? dark() : light();
    }
    // The colour as drawn in `drawnIn` (or the application). Main thread.
    QColor color(const QWidget* drawnIn = nullptr) const { return resolve(colorSchemeOf(drawnIn)); }
};

// Named pairs every component and page draws with, in declaration order. Members with
// equal values (danger/critical, textPrimary/text …) stay separate objects on purpose.
namespace OlvexSemantic {
// For strokes, links and marks drawn on the ground: the darker azure in the light scheme, the
// lighter one in the dark.
inline constexpr OlvexDynamicColor accent{OlvexColorToken::azure700, OlvexColorToken::azure400};
// The same cobalt in both schemes, so onAccent can be white in both as well.
inline constexpr OlvexDynamicColor accentFill{OlvexColorToken::cobalt600, OlvexColorToken::cobalt600};
// In the light scheme surfaceRaised, control and surface are all white, so only a border or shadow
// sets them apart. In the dark scheme surfaceRaised is navy700, one step lighter than the navy800
// of the other two.
inline constexpr OlvexDynamicColor surfaceRaised{OlvexColorToken::white, OlvexColorToken::navy700};
inline constexpr OlvexDynamicColor chrome{OlvexColorToken::paper150, OlvexColorToken::navy900};
inline constexpr OlvexDynamicColor control{OlvexColorToken::white, OlvexColorToken::navy800};
// Each cinema pair down to cinemaWarn has equal halves, so the cinema look is the same in either
// scheme. That is why OlvexThickProgress can call color() without passing its widget.
inline constexpr OlvexDynamicColor cinemaAccent{OlvexColorToken::cinemaGold, OlvexColorToken::cinemaGold};
inline constexpr OlvexDynamicColor cinemaAccentBright{OlvexColorToken::cinemaGoldLight, OlvexColorToken::cinemaGoldLight};
inline constexpr OlvexDynamicColor cinemaBad{OlvexColorToken::cinemaRed, OlvexColorToken::cinemaRed};
inline constexpr OlvexDynamicColor cinemaGood{OlvexColorToken::cinemaGreen, OlvexColorToken::cinemaGreen};
inline constexpr OlvexDynamicColor cinemaGround{OlvexColorToken::dusk800, OlvexColorToken::dusk800};
inline constexpr OlvexDynamicColor cinemaInfo{OlvexColorToken::cinemaBlue, OlvexColorToken::cinemaBlue};
inline constexpr OlvexDynamicColor cinemaPanel{OlvexColorToken::dusk700, OlvexColorToken::dusk700};
inline constexpr OlvexDynamicColor cinemaRaised{OlvexColorToken::dusk600, OlvexColorToken::dusk600};
inline constexpr OlvexDynamicColor cinemaStroke{OlvexColorToken::dusk500, OlvexColorToken::dusk500};
inline constexpr OlvexDynamicColor cinemaOnAccent{OlvexColorToken::cinemaBrown, OlvexColorToken::cinemaBrown};
inline constexpr OlvexDynamicColor cinemaWarn{OlvexColorToken::cinemaAmber, OlvexColorToken::cinemaAmber};
// Has the same tokens as critical, but the two are separate objects: changing one leaves the other
// as it is.
inline constexpr OlvexDynamicColor danger{OlvexColorToken::red700, OlvexColorToken::red400};
inline constexpr OlvexDynamicColor critical{OlvexColorToken::red700, OlvexColorToken::red400};
inline constexpr OlvexDynamicColor background{OlvexColorToken::paper100, OlvexColorToken::navy950};
// Darker than background in the light scheme (paper200 against paper100), but a step lighter in
// the dark one (navy900 against navy950), where it equals chrome.
inline constexpr OlvexDynamicColor backgroundDeep{OlvexColorToken::paper200, OlvexColorToken::navy900};
inline constexpr OlvexDynamicColor onAccent{OlvexColorToken::white, OlvexColorToken::white};
// Flips with danger: white on the dark red700, and near-black navy950 on the lighter red400, where
// white would have less contrast.
inline constexpr OlvexDynamicColor onDanger{OlvexColorToken::white, OlvexColorToken::navy950};
// Takes the extremes: pure white like surface in the light scheme, and the same navy950 as
// background in the dark one.
inline constexpr OlvexDynamicColor canvas{OlvexColorToken::white, OlvexColorToken::navy950};
inline constexpr OlvexDynamicColor onTeal{OlvexColorToken::white, OlvexColorToken::white};
inline constexpr OlvexDynamicColor onViolet{OlvexColorToken::white, OlvexColorToken::white};
inline constexpr OlvexDynamicColor surface{OlvexColorToken::white, OlvexColorToken::navy800};
// The Deep pairs of gold, teal and violet are fixed across schemes and suit fills; signatureFill()
// uses the gold and violet ones. Their plain namesakes change with the scheme, dark on light and
// light on dark, to stay legible as text or marks.
inline constexpr OlvexDynamicColor goldDeep{OlvexColorToken::gold500, OlvexColorToken::gold500};
inline constexpr OlvexDynamicColor gold{OlvexColorToken::gold700, OlvexColorToken::gold300};
inline constexpr OlvexDynamicColor tealDeep{OlvexColorToken::teal700, OlvexColorToken::teal700};
inline constexpr OlvexDynamicColor teal{OlvexColorToken::teal800, OlvexColorToken::teal300};
inline constexpr OlvexDynamicColor violetDeep{OlvexColorToken::violet500, OlvexColorToken::violet500};
inline constexpr OlvexDynamicColor violet{OlvexColorToken::violet700, OlvexColorToken::violet300};
inline constexpr OlvexDynamicColor success{OlvexColorToken::green700, OlvexColorToken::green400};
inline constexpr OlvexDynamicColor positive{OlvexColorToken::green700, OlvexColorToken::green400};
inline constexpr OlvexDynamicColor border{OlvexColorToken::line300, OlvexColorToken::line700};
inline constexpr OlvexDynamicColor text{OlvexColorToken::slate900, OlvexColorToken::frost100};
// From textPrimary to textTertiary the contrast falls in both schemes: slate 900, 600, 500 get
// lighter on a light ground, and frost 100, 300, 500 get darker on a dark one.
inline constexpr OlvexDynamicColor textPrimary{OlvexColorToken::slate900, OlvexColorToken::frost100};
inline constexpr OlvexDynamicColor textSecondary{OlvexColorToken::slate600, OlvexColorToken::frost300};
// Besides faint text, the theme uses it for placeholders, disabled text and scroll bar handles, so
// a change here shows in all of those.
inline constexpr OlvexDynamicColor textTertiary{OlvexColorToken::slate500, OlvexColorToken::frost500};
inline constexpr OlvexDynamicColor warning{OlvexColorToken::amber700, OlvexColorToken::amber400};
inline constexpr OlvexDynamicColor caution{OlvexColorToken::amber700, OlvexColorToken::amber400};
} // namespace OlvexSemantic

// Lengths in logical pixels (the original's points).
namespace OlvexRadius {
// The names tell the use, not a scale: tile (14) is rounder than large (13), and compact (9) lies
// between item and row. card and panel share 12 but are separate constants, as is
// OlvexTheme::cornerRadius.
inline constexpr double chip = 4;
inline constexpr double card = 12;
inline constexpr double badge = 6;
inline constexpr double tile = 14;
inline constexpr double row = 10;
inline constexpr double compact = 9;
inline constexpr double panel = 12;
inline constexpr double large = 13;
inline constexpr double item = 8;
} // namespace OlvexRadius

namespace OlvexSpace {
// Two sets share this namespace: steps from xxs (4) through xs, sm, md and lg to xl (32), and
// names for a place, such as page or gutter. Some values coincide, like md, card and page at 16,
// yet changing one does not move the others. card, item and others also exist in OlvexRadius with
// different values, so keep the namespace in front.
inline constexpr double card = 16;
inline constexpr double column = 26;
inline constexpr double control = 14;
inline constexpr double gutter = 26;
inline constexpr double header = 22;
inline constexpr double item = 10;
inline constexpr double jumbo = 32;
inline constexpr double lg = 24;
inline constexpr double md = 16;
inline constexpr double page = 16;
inline constexpr double section = 36;
inline constexpr double sm = 12;
inline constexpr double stack = 14;
inline constexpr double xl = 32;
inline constexpr double xs = 8;
inline constexpr double xxs = 4;
} // namespace OlvexSpace

namespace OlvexType {
// Sizes are double because eyebrow and mono use 10.5. The matching weights are not here but in the
// font functions' definitions.
inline constexpr double bodySize = 13;
inline constexpr double captionSize = 11;
inline constexpr double eyebrowSize = 10.5;
inline constexpr double footnoteSize = 12;
inline constexpr double headlineSize = 15;
inline constexpr double monoSize = 10.5;
inline constexpr double titleSize = 20;

// The kit's text fonts (Inter). Main thread.
QFont body();     // 13, regular
QFont caption();  // 11, regular
QFont eyebrow();  // 10.5, semibold
QFont footnote(); // 12, regular
QFont headline(); // 15, semibold
QFont mono();     // 10.5, regular, tabular digits
QFont title();    // 20, semibold
// For a size or weight outside the named set; it yields the standard design, whereas
// OlvexTheme::font() also lets the caller pick the design.
QFont font(double size, QFont::Weight weight);
} // namespace OlvexType

// Catalogues of the two colour tables, for the reference sheet and checks.
struct OlvexNamedRgb {
    const char* name;
    // A copy of the token, so comparing addresses with the OlvexColorToken constants is
    // meaningless.
    OlvexRgb rgb;
};
struct OlvexNamedDynamicColor {
    const char* name;
    // Points at the OlvexSemantic object itself and does not own it. Reading the pair through it
    // still leaves the scheme to be chosen.
    const OlvexDynamicColor* pair;
};
// Entries come in declaration order, not sorted by name, so a lookup by name has to scan.
std::span<const OlvexNamedRgb> colorTokenCatalogue();
std::span<const OlvexNamedDynamicColor> semanticCatalogue();

} // namespace olvex
