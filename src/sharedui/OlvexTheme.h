#pragma once

// The kit's global look: the appearance policy, the signature accent family, the theme
// colours components and pages draw with, and the one call that styles the application.
// Everything here is for the main thread; the policy and the signature are plain
// process-wide values the application sets once at start-up, before its first window.

#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexTokens.h"

#include <QPalette>

class QApplication;

namespace olvex {

enum class OlvexAppearancePolicy { darkOnly, system };

namespace OlvexAppearance {
OlvexAppearancePolicy policy();
void setPolicy(OlvexAppearancePolicy policy);
// darkOnly gives dark; system gives none, so windows follow the desktop.
std::optional<OlvexColorScheme> preferredColorScheme();
} // namespace OlvexAppearance

enum class OlvexSignature { none, gold, violet, cinema };

const OlvexDynamicColor& signatureAccent(OlvexSignature signature);
const OlvexDynamicColor& signatureFill(OlvexSignature signature);

// Theme colours resolve in the appearance of `drawnIn` (the application's without one).
namespace OlvexTheme {
OlvexSignature signature();
void setSignature(OlvexSignature signature);

QColor accentFill(const QWidget* drawnIn = nullptr);
QColor surface(const QWidget* drawnIn = nullptr);
QColor textPrimary(const QWidget* drawnIn = nullptr);
QColor border(const QWidget* drawnIn = nullptr);
QColor danger(const QWidget* drawnIn = nullptr);
QColor accent(const QWidget* drawnIn = nullptr);
QColor background(const QWidget* drawnIn = nullptr);
QColor backgroundDeep(const QWidget* drawnIn = nullptr);
QColor chrome(const QWidget* drawnIn = nullptr);
QColor control(const QWidget* drawnIn = nullptr);
QColor surfaceRaised(const QWidget* drawnIn = nullptr);
QColor text(const QWidget* drawnIn = nullptr);
QColor success(const QWidget* drawnIn = nullptr);
QColor warning(const QWidget* drawnIn = nullptr);
QColor positive(const QWidget* drawnIn = nullptr);
QColor caution(const QWidget* drawnIn = nullptr);
QColor critical(const QWidget* drawnIn = nullptr);
QColor textSecondary(const QWidget* drawnIn = nullptr);
QColor textTertiary(const QWidget* drawnIn = nullptr);

inline constexpr double cornerRadius = 12;

QFont monoBody();    // 13, monospaced
QFont monoCallout(); // 12, monospaced
QFont monoCaption(); // 11, monospaced
QFont monoFont(double sizePx);
QFont titleFont(); // 20, semibold, rounded design
QFont font(double sizePx, QFont::Weight weight, OlvexFontDesign design = OlvexFontDesign::standard);

// The Fusion palette built from the semantic colours of `scheme`.
QPalette palette(OlvexColorScheme scheme);
// The small style sheet for stock widgets (tooltips, scroll bars, fields, menus).
QString styleSheet(OlvexColorScheme scheme);
// Fusion (as OlvexStyle), the palette and style sheet of the preferred scheme (the desktop's under
// the system policy) and the kit's body font, for the whole application.
void apply(QApplication& app);
} // namespace OlvexTheme

// The user's wish for less motion: when set, kit controls change state without animating.
namespace OlvexMotion {
bool reduceMotion();
void setReduceMotion(bool reduce);
// Ease-out time of hover, press and selection changes.
inline constexpr int kEaseMs = 120;
} // namespace OlvexMotion

} // namespace olvex
