#pragma once

// The kit's faces on Linux: Inter for text, DejaVu Serif for the cinema serif, DejaVu Sans
// Mono for monospaced text, all loaded from the system. Sizes are logical pixels (the
// original's points), half pixels included. Main thread.

#include <QFont>
#include <QString>

#include <optional>

namespace olvex {

enum class OlvexFontDesign { standard, serif, rounded, monospaced };

// The platform text styles the original names (callout, caption …), in logical pixels.
enum class OlvexTextStyle { body, callout, caption, caption2, footnote, headline, subheadline, title3 };

inline constexpr const char* kTextFamily = "Inter";
inline constexpr const char* kSerifFamily = "DejaVu Serif";
inline constexpr const char* kMonospacedFamily = "DejaVu Sans Mono";
// Used for tabular digits when the text face's digits are proportional.
inline constexpr const char* kTabularDigitsFamily = "DejaVu Sans";

// A font of `sizePx` logical pixels. "rounded" has no installed face and uses Inter.
QFont olvexFont(double sizePx, QFont::Weight weight = QFont::Normal,
                OlvexFontDesign design = OlvexFontDesign::standard);
QFont textStyleFont(OlvexTextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
double textStyleSize(OlvexTextStyle style);

// The size in logical pixels a font made by olvexFont() was asked for.
double fontSizePx(const QFont& font);

// Whether every digit 0–9 has the same advance in `font`.
bool hasTabularDigits(const QFont& font);
// `font` itself when its digits are tabular, else the same size and weight in a face whose
// digits are (so changing figures do not shift the text around them).
QFont withTabularDigits(const QFont& font);

} // namespace olvex
