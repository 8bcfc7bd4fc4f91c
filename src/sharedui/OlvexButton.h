#pragma once

// The kit's four button looks, custom painted: primary (the one filled action of a view),
// secondary (a plain action on a surface), tertiary (quiet, border only) and danger.
// Hover washes, press shades and the press shrink ease over 0.12 s / 0.1 s, instantly
// under reduce motion. The label is plain text ("&" shows as "&"). Main thread.

#include "sharedui/OlvexEasedValue.h"

#include <QAbstractButton>

#include <optional>

namespace olvex {

struct OlvexButtonPalette {
    QColor fill;
    QColor foreground;
    std::optional<QColor> border; // absent: no border at all
    double hoverHighlight = 0;    // opacity of the white wash while hovered (enabled only)
    QFont::Weight weight = QFont::Normal;
};

enum class OlvexButtonStyle { primary, secondary, tertiary, danger };

// The palette of `style` in the appearance of `drawnIn`.
OlvexButtonPalette buttonPalette(OlvexButtonStyle style, const QWidget* drawnIn = nullptr);

class OlvexButton : public QAbstractButton {
public:
    static constexpr double kRadius = 7;
    static constexpr double kPaddingX = 14;
    static constexpr double kPaddingY = 7;
    static constexpr double kDisabledOpacity = 0.55;
    static constexpr double kPressedScale = 0.97;

    explicit OlvexButton(const QString& text = {}, OlvexButtonStyle style = OlvexButtonStyle::secondary,
                         QWidget* parent = nullptr);
    // Plain text: unlike QAbstractButton's, an "&" makes no Alt shortcut.
    void setText(const QString& text);
    void setButtonStyle(OlvexButtonStyle style);
    OlvexButtonStyle buttonStyle() const { return m_style; }
    bool hovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void changeEvent(QEvent* event) override;

private:
    QFont labelFont() const;

    OlvexButtonStyle m_style;
    bool m_hovering = false;
    OlvexEasedValue m_hover;
    OlvexEasedValue m_press;
};

} // namespace olvex
