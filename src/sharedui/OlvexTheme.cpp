/*
 * Holds the process-wide look settings and turns the semantic colour pairs into a Qt palette, a
 * style sheet and single colours for painting code. apply() ties them together: it notes the
 * desktop's scheme, lets the policy choose between that and dark, then installs style, palette,
 * font and style sheet for that one scheme. The setters only store a value, so a policy changed
 * later shows in stock widgets after another apply(). The state is unguarded and belongs to the
 * main thread.
 */
#include "sharedui/OlvexTheme.h"

#include "sharedui/OlvexStyle.h"

#include <QApplication>

namespace olvex {

namespace {

// Dark until setPolicy() says otherwise, so an application that never sets a policy ignores the
// desktop's scheme.
OlvexAppearancePolicy g_policy = OlvexAppearancePolicy::darkOnly;
OlvexSignature g_signature = OlvexSignature::none;
bool g_reduceMotion = false;
// The desktop's own scheme, read from the palette the platform gave before apply().
std::optional<OlvexColorScheme> g_desktopScheme;

// Gives #rrggbb; any alpha is dropped, so translucent colours go through rgba() instead.
QString hex(const QColor& color) { return color.name(QColor::HexRgb); }

// Takes alpha as 0…1 and writes it as 0…255, truncated: 0.8 becomes 204, and 0.45 (114.75) becomes
// 114.
QString rgba(const QColor& color, double alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(int(alpha * 255));
}

} // namespace

namespace OlvexAppearance {
OlvexAppearancePolicy policy() { return g_policy; }
void setPolicy(OlvexAppearancePolicy policy) { g_policy = policy; }
std::optional<OlvexColorScheme> preferredColorScheme()
{
    if (g_policy == OlvexAppearancePolicy::darkOnly)
        return OlvexColorScheme::dark;
    // An empty result leaves the choice to the caller; apply() fills in the desktop's scheme.
    return std::nullopt;
}
} // namespace OlvexAppearance

// Returns a reference to a constant with static storage, so callers may keep it. The pair still
// has to be resolved for a scheme before drawing.
const OlvexDynamicColor& signatureAccent(OlvexSignature signature)
{
    switch (signature) {
    case OlvexSignature::gold:
        return OlvexSemantic::gold;
    case OlvexSignature::violet:
        return OlvexSemantic::violet;
    case OlvexSignature::cinema:
        return OlvexSemantic::cinemaAccent;
    // The switch has no default, so a compiler that warns about unhandled enumerators points out a
    // new signature here. Until it gets a case, it would take the standard accent.
    case OlvexSignature::none:
        break;
    }
    return OlvexSemantic::accent;
}

// The counterpart of signatureAccent() for filled areas. Gold and violet use their Deep pairs,
// which are the same in both schemes, while cinema uses one pair for accent and fill alike.
const OlvexDynamicColor& signatureFill(OlvexSignature signature)
{
    switch (signature) {
    case OlvexSignature::gold:
        return OlvexSemantic::goldDeep;
    case OlvexSignature::violet:
        return OlvexSemantic::violetDeep;
    case OlvexSignature::cinema:
        return OlvexSemantic::cinemaAccent;
    case OlvexSignature::none:
        break;
    }
    return OlvexSemantic::accentFill;
}

namespace OlvexTheme {
OlvexSignature signature() { return g_signature; }
// Stored only: accent() and accentFill() below do not consult it. Code that wants the signature's
// colour passes signature() to signatureAccent() or signatureFill().
void setSignature(OlvexSignature signature) { g_signature = signature; }

// These accessors resolve anew at each call from the palette of `w`, so a widget with a light
// palette of its own gets light colours inside a dark application. A colour kept across a palette
// change would be stale.
QColor accentFill(const QWidget* w) { return OlvexSemantic::accentFill.color(w); }
QColor surface(const QWidget* w) { return OlvexSemantic::surface.color(w); }
QColor textPrimary(const QWidget* w) { return OlvexSemantic::textPrimary.color(w); }
QColor border(const QWidget* w) { return OlvexSemantic::border.color(w); }
QColor danger(const QWidget* w) { return OlvexSemantic::danger.color(w); }
QColor accent(const QWidget* w) { return OlvexSemantic::accent.color(w); }
QColor background(const QWidget* w) { return OlvexSemantic::background.color(w); }
QColor backgroundDeep(const QWidget* w) { return OlvexSemantic::backgroundDeep.color(w); }
QColor chrome(const QWidget* w) { return OlvexSemantic::chrome.color(w); }
QColor control(const QWidget* w) { return OlvexSemantic::control.color(w); }
QColor surfaceRaised(const QWidget* w) { return OlvexSemantic::surfaceRaised.color(w); }
QColor text(const QWidget* w) { return OlvexSemantic::text.color(w); }
QColor success(const QWidget* w) { return OlvexSemantic::success.color(w); }
QColor warning(const QWidget* w) { return OlvexSemantic::warning.color(w); }
QColor positive(const QWidget* w) { return OlvexSemantic::positive.color(w); }
QColor caution(const QWidget* w) { return OlvexSemantic::caution.color(w); }
QColor critical(const QWidget* w) { return OlvexSemantic::critical.color(w); }
QColor textSecondary(const QWidget* w) { return OlvexSemantic::textSecondary.color(w); }
QColor textTertiary(const QWidget* w) { return OlvexSemantic::textTertiary.color(w); }

QFont monoBody() { return monoFont(13); }
QFont monoCallout() { return monoFont(12); }
QFont monoCaption() { return monoFont(11); }
// Asks for the monospaced design, unlike OlvexType::mono(), which takes the standard design and
// gives it tabular digits.
QFont monoFont(double sizePx) { return olvexFont(sizePx, QFont::Normal, OlvexFontDesign::monospaced); }
QFont titleFont() { return olvexFont(20, QFont::DemiBold, OlvexFontDesign::rounded); }
QFont font(double sizePx, QFont::Weight weight, OlvexFontDesign design)
{
    return olvexFont(sizePx, weight, design);
}

QPalette palette(OlvexColorScheme scheme)
{
    namespace S = OlvexSemantic;
    // Resolves by the scheme passed in, not by color(), because the application palette that
    // color() would consult is the very thing being built.
    const auto c = [scheme](const OlvexDynamicColor& pair) { return pair.resolve(scheme); };
    QPalette p;
    p.setColor(QPalette::Window, c(S::background));
    p.setColor(QPalette::WindowText, c(S::textPrimary));
    p.setColor(QPalette::Base, c(S::surface));
    p.setColor(QPalette::AlternateBase, c(S::surfaceRaised));
    p.setColor(QPalette::Text, c(S::textPrimary));
    p.setColor(QPalette::Button, c(S::control));
    p.setColor(QPalette::ButtonText, c(S::textPrimary));
    p.setColor(QPalette::BrightText, c(S::danger));
    p.setColor(QPalette::Highlight, c(S::accentFill));
    p.setColor(QPalette::HighlightedText, c(S::onAccent));
    p.setColor(QPalette::Link, c(S::accent));
    p.setColor(QPalette::LinkVisited, c(S::accent));
    p.setColor(QPalette::ToolTipBase, c(S::surfaceRaised));
    p.setColor(QPalette::ToolTipText, c(S::textPrimary));
    p.setColor(QPalette::PlaceholderText, c(S::textTertiary));
    p.setColor(QPalette::Light, c(S::surfaceRaised));
    p.setColor(QPalette::Midlight, c(S::control));
    p.setColor(QPalette::Mid, c(S::border));
    p.setColor(QPalette::Dark, c(S::backgroundDeep));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    // setColor() without a group writes all colour groups, so the Disabled overrides must follow
    // the general colours or they would be overwritten.
    for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        p.setColor(QPalette::Disabled, role, c(S::textTertiary));
    // A selection in a disabled view falls back to the border colour and so loses the accent.
    p.setColor(QPalette::Disabled, QPalette::Highlight, c(S::border));
    return p;
}

QString styleSheet(OlvexColorScheme scheme)
{
    namespace S = OlvexSemantic;
    const auto c = [scheme](const OlvexDynamicColor& pair) { return pair.resolve(scheme); };
    // A template whose @names are filled in below with colours of the chosen scheme. Where rules
    // tie in specificity the later one wins, so their order matters.
    QString sheet = QStringLiteral(
        "QToolTip { color: @text; background-color: @raised; border: 1px solid @border;"
        " border-radius: 4px; padding: 3px 6px; }\n"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
        "QScrollBar::handle { background: @handle; border-radius: 3px; min-height: 24px;"
        " min-width: 24px; }\n"
        "QScrollBar::handle:hover { background: @handleHover; }\n"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n"
        "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox {"
        " color: @text; background-color: @control; border: 1px solid @border;"
        " border-radius: 6px; padding: 3px 6px; selection-background-color: @accentFill; }\n"
        "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus,"
        " QDoubleSpinBox:focus, QComboBox:focus { border-color: @accent; }\n"
        "QMenu { color: @text; background-color: @raised; border: 1px solid @border;"
        " border-radius: 6px; padding: 4px; }\n"
        "QMenu::item { padding: 4px 18px; border-radius: 4px; }\n"
        "QMenu::item:selected { background-color: @accentFill; color: @onAccent; }\n"
        // After :selected so that a disabled item under the pointer stays quiet too.
        "QMenu::item:disabled { color: @tertiary; background-color: transparent; }\n"
        "QMenu::separator { height: 1px; background: @border; margin: 4px 6px; }\n"
        "QScrollArea { background: transparent; border: none; }\n"
        "QHeaderView::section { color: @secondary; background-color: @chrome; border: none;"
        " border-right: 1px solid @border; border-bottom: 1px solid @border; padding: 4px 6px; }\n"
        "QTableView, QTreeView, QListView { gridline-color: @border; }\n");
    // Scroll bar handles use the tertiary text colour at two strengths: 0.45 at rest and 0.8 under
    // the pointer.
    const QColor handle = c(S::textTertiary);
    // Replacement is plain text search, so a name that begins with another must go first:
    // @handleHover before @handle, and @accentFill before @accent. In the other order @accentFill
    // would end up as a colour followed by "Fill". @onAccent is not affected, as it does not
    // contain "@accent".
    sheet.replace(QStringLiteral("@text"), hex(c(S::textPrimary)))
        .replace(QStringLiteral("@raised"), hex(c(S::surfaceRaised)))
        .replace(QStringLiteral("@border"), hex(c(S::border)))
        .replace(QStringLiteral("@handleHover"), rgba(handle, 0.8))
        .replace(QStringLiteral("@handle"), rgba(handle, 0.45))
        .replace(QStringLiteral("@control"), hex(c(S::control)))
        .replace(QStringLiteral("@accentFill"), hex(c(S::accentFill)))
        .replace(QStringLiteral("@accent"), hex(c(S::accent)))
        .replace(QStringLiteral("@onAccent"), hex(c(S::onAccent)))
        .replace(QStringLiteral("@secondary"), hex(c(S::textSecondary)))
        .replace(QStringLiteral("@tertiary"), hex(c(S::textTertiary)))
        .replace(QStringLiteral("@chrome"), hex(c(S::chrome)));
    return sheet;
}

void apply(QApplication& app)
{
    // Read once, because from the second call on the application palette is the one set below.
    // After a dark apply() its window colour is navy950, lightness about 0.07, and a light desktop
    // would be taken for a dark one.
    if (!g_desktopScheme) {
        g_desktopScheme = QApplication::palette().color(QPalette::Window).lightnessF() < 0.5
                              ? OlvexColorScheme::dark
                              : OlvexColorScheme::light;
    }
    // The argument of value_or() is evaluated even when the policy gives a scheme, so
    // g_desktopScheme must be set by now.
    const OlvexColorScheme scheme = OlvexAppearance::preferredColorScheme().value_or(*g_desktopScheme);
    app.setStyle(new OlvexStyle); // the application takes ownership
    // Palette and style sheet get the same scheme. The palette also steers the kit's own painting,
    // since colorSchemeOf() judges by its window colour.
    app.setPalette(palette(scheme));
    app.setFont(OlvexType::body());
    app.setStyleSheet(styleSheet(scheme));
}
} // namespace OlvexTheme

namespace OlvexMotion {
bool reduceMotion() { return g_reduceMotion; }
// Affects later reads of the flag only; nothing is notified, so an animation already running is
// not stopped from here.
void setReduceMotion(bool reduce) { g_reduceMotion = reduce; }
} // namespace OlvexMotion

} // namespace olvex
