/*
 * Makes the kit's fonts from a size in logical pixels, a weight and a design. Text styles resolve
 * to a size and a default weight and then go through olvexFont. Pixels become points on the way in
 * and pixels again in fontSizePx, both through logicalDpi(), so the two directions agree while the
 * screen's DPI stays the same.
 */
#include "sharedui/OlvexFonts.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>

namespace olvex {

namespace {

double logicalDpi()
{
    // With no screen, or a DPI that isn't positive, 96 avoids a division by zero in olvexFont.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 0.0;
    return dpi > 0 ? dpi : 96.0;
}

const char* familyFor(OlvexFontDesign design)
{
    switch (design) {
    case OlvexFontDesign::serif:
        return kSerifFamily;
    case OlvexFontDesign::monospaced:
        return kMonospacedFamily;
    case OlvexFontDesign::standard:
    case OlvexFontDesign::rounded:
        break;
    }
    return kTextFamily;
}

} // namespace

QFont olvexFont(double sizePx, QFont::Weight weight, OlvexFontDesign design)
{
    QFont font(QString::fromLatin1(familyFor(design)));
    // Point sizes keep half pixels (10.5, 12.5) that setPixelSize would round away.
    font.setPointSizeF(sizePx * 72.0 / logicalDpi());
    font.setWeight(weight);
    if (design == OlvexFontDesign::monospaced)
        font.setStyleHint(QFont::Monospace);
    return font;
}

double fontSizePx(const QFont& font)
{
    // pixelSize() is -1 for a font sized in points, so the points are converted back: at 96 DPI,
    // 13 pixels were stored as 9.75 points and give 13 again.
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * logicalDpi() / 72.0;
}

double textStyleSize(OlvexTextStyle style)
{
    switch (style) {
    case OlvexTextStyle::body:
        return 13;
    case OlvexTextStyle::callout:
        return 12;
    case OlvexTextStyle::caption:
    case OlvexTextStyle::caption2:
    case OlvexTextStyle::footnote:
        return 10;
    case OlvexTextStyle::headline:
        return 13;
    case OlvexTextStyle::subheadline:
        return 11;
    case OlvexTextStyle::title3:
        return 15;
    }
    return 13;
}

QFont textStyleFont(OlvexTextStyle style, std::optional<QFont::Weight> weight)
{
    // Headline has the same size as body, 13, and stands out by weight alone.
    const QFont::Weight base = style == OlvexTextStyle::headline ? QFont::DemiBold : QFont::Normal;
    return olvexFont(textStyleSize(style), weight.value_or(base));
}

bool hasTabularDigits(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const double first = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        // The tolerance absorbs rounding in the measured advances.
        if (qAbs(metrics.horizontalAdvance(QLatin1Char(digit)) - first) > 0.01)
            return false;
    }
    return true;
}

QFont withTabularDigits(const QFont& font)
{
    if (hasTabularDigits(font))
        return font;
    // Changing the family on a copy keeps the size and weight.
    QFont tabular = font;
    tabular.setFamily(QString::fromLatin1(kTabularDigitsFamily));
    return tabular;
}

} // namespace olvex
