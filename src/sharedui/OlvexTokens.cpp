/*
 * Supplies the run-time side of the tokens: it decides which scheme a widget is drawn in, builds
 * the named fonts from the type sizes, and lists both colour tables by name. The scheme test is
 * what OlvexDynamicColor::color() rests on, so it settles which half of a pair is painted. The
 * catalogues are constant tables, exposed as spans, and are kept by hand alongside the
 * declarations in the header.
 */
#include "sharedui/OlvexTokens.h"

#include "sharedui/OlvexFonts.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace olvex {

// Judges by the palette's actual window colour, not by the appearance policy, so a widget with its
// own palette is judged on its own.
OlvexColorScheme colorSchemeOf(const QWidget* drawnIn)
{
    const QPalette palette = drawnIn ? drawnIn->palette() : QGuiApplication::palette();
    // Lightness is the mean of the largest and smallest component. The dark background navy950
    // gives (0.1216 + 0.0235) / 2, about 0.07, and the light paper100 about 0.95. Exactly 0.5
    // counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? OlvexColorScheme::dark
                                                              : OlvexColorScheme::light;
}

namespace OlvexType {
// The named fonts pair a size from the header with a weight chosen here, so changing a size
// constant changes the font with it. The design is left to olvexFont()'s default.
QFont body() { return olvexFont(bodySize, QFont::Normal); }
QFont caption() { return olvexFont(captionSize, QFont::Normal); }
QFont eyebrow() { return olvexFont(eyebrowSize, QFont::DemiBold); }
QFont footnote() { return olvexFont(footnoteSize, QFont::Normal); }
QFont headline() { return olvexFont(headlineSize, QFont::DemiBold); }
// Not a monospaced face: only the digits are set to equal width, so that columns of numbers line
// up and changing values do not shift.
QFont mono() { return withTabularDigits(olvexFont(monoSize, QFont::Normal)); }
QFont title() { return olvexFont(titleSize, QFont::DemiBold); }
QFont font(double size, QFont::Weight weight) { return olvexFont(size, weight); }
} // namespace OlvexType

namespace {

// Names are spelled exactly like the constants and follow their declaration order. Nothing
// generates this table, so a token added, renamed or moved in the header needs the same edit here.
// Each entry holds a copy of the colour's components.
constexpr OlvexNamedRgb kColorTokens[] = {
    {"amber400", OlvexColorToken::amber400},
    {"amber700", OlvexColorToken::amber700},
    {"azure400", OlvexColorToken::azure400},
    {"azure700", OlvexColorToken::azure700},
    {"dusk500", OlvexColorToken::dusk500},
    {"dusk600", OlvexColorToken::dusk600},
    {"dusk700", OlvexColorToken::dusk700},
    {"dusk800", OlvexColorToken::dusk800},
    {"cinemaAmber", OlvexColorToken::cinemaAmber},
    {"cinemaBlue", OlvexColorToken::cinemaBlue},
    {"cinemaGoldLight", OlvexColorToken::cinemaGoldLight},
    {"cinemaGold", OlvexColorToken::cinemaGold},
    {"cinemaBrown", OlvexColorToken::cinemaBrown},
    {"cinemaGreen", OlvexColorToken::cinemaGreen},
    {"cinemaRed", OlvexColorToken::cinemaRed},
    {"cobalt600", OlvexColorToken::cobalt600},
    {"frost100", OlvexColorToken::frost100},
    {"frost300", OlvexColorToken::frost300},
    {"frost500", OlvexColorToken::frost500},
    {"line300", OlvexColorToken::line300},
    {"line700", OlvexColorToken::line700},
    {"gold300", OlvexColorToken::gold300},
    {"gold500", OlvexColorToken::gold500},
    {"gold700", OlvexColorToken::gold700},
    {"green400", OlvexColorToken::green400},
    {"green700", OlvexColorToken::green700},
    {"navy700", OlvexColorToken::navy700},
    {"navy950", OlvexColorToken::navy950},
    {"navy900", OlvexColorToken::navy900},
    {"navy800", OlvexColorToken::navy800},
    {"white", OlvexColorToken::white},
    {"paper50", OlvexColorToken::paper50},
    {"paper100", OlvexColorToken::paper100},
    {"paper150", OlvexColorToken::paper150},
    {"paper200", OlvexColorToken::paper200},
    {"slate500", OlvexColorToken::slate500},
    {"slate600", OlvexColorToken::slate600},
    {"slate900", OlvexColorToken::slate900},
    {"red400", OlvexColorToken::red400},
    {"red700", OlvexColorToken::red700},
    {"teal300", OlvexColorToken::teal300},
    {"teal700", OlvexColorToken::teal700},
    {"teal800", OlvexColorToken::teal800},
    {"violet200", OlvexColorToken::violet200},
    {"violet300", OlvexColorToken::violet300},
    {"violet500", OlvexColorToken::violet500},
    {"violet700", OlvexColorToken::violet700},
};

// Same upkeep as the table above, but the entries point at the OlvexSemantic objects instead of
// copying them. Pairs with equal values, such as danger and critical, thus remain distinguishable
// by address. The pairs are inline constants, so the address is the same in every source file.
constexpr OlvexNamedDynamicColor kSemantic[] = {
    {"accent", &OlvexSemantic::accent},
    {"accentFill", &OlvexSemantic::accentFill},
    {"surfaceRaised", &OlvexSemantic::surfaceRaised},
    {"chrome", &OlvexSemantic::chrome},
    {"control", &OlvexSemantic::control},
    {"cinemaAccent", &OlvexSemantic::cinemaAccent},
    {"cinemaAccentBright", &OlvexSemantic::cinemaAccentBright},
    {"cinemaBad", &OlvexSemantic::cinemaBad},
    {"cinemaGood", &OlvexSemantic::cinemaGood},
    {"cinemaGround", &OlvexSemantic::cinemaGround},
    {"cinemaInfo", &OlvexSemantic::cinemaInfo},
    {"cinemaPanel", &OlvexSemantic::cinemaPanel},
    {"cinemaRaised", &OlvexSemantic::cinemaRaised},
    {"cinemaStroke", &OlvexSemantic::cinemaStroke},
    {"cinemaOnAccent", &OlvexSemantic::cinemaOnAccent},
    {"cinemaWarn", &OlvexSemantic::cinemaWarn},
    {"danger", &OlvexSemantic::danger},
    {"critical", &OlvexSemantic::critical},
    {"background", &OlvexSemantic::background},
    {"backgroundDeep", &OlvexSemantic::backgroundDeep},
    {"onAccent", &OlvexSemantic::onAccent},
    {"onDanger", &OlvexSemantic::onDanger},
    {"canvas", &OlvexSemantic::canvas},
    {"onTeal", &OlvexSemantic::onTeal},
    {"onViolet", &OlvexSemantic::onViolet},
    {"surface", &OlvexSemantic::surface},
    {"goldDeep", &OlvexSemantic::goldDeep},
    {"gold", &OlvexSemantic::gold},
    {"tealDeep", &OlvexSemantic::tealDeep},
    {"teal", &OlvexSemantic::teal},
    {"violetDeep", &OlvexSemantic::violetDeep},
    {"violet", &OlvexSemantic::violet},
    {"success", &OlvexSemantic::success},
    {"positive", &OlvexSemantic::positive},
    {"border", &OlvexSemantic::border},
    {"text", &OlvexSemantic::text},
    {"textPrimary", &OlvexSemantic::textPrimary},
    {"textSecondary", &OlvexSemantic::textSecondary},
    {"textTertiary", &OlvexSemantic::textTertiary},
    {"warning", &OlvexSemantic::warning},
    {"caution", &OlvexSemantic::caution},
};

} // namespace

// Both spans view arrays with static storage, so they stay valid for the whole run and callers
// need not copy them.
std::span<const OlvexNamedRgb> colorTokenCatalogue() { return kColorTokens; }
std::span<const OlvexNamedDynamicColor> semanticCatalogue() { return kSemantic; }

} // namespace olvex
