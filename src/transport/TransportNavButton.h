#pragma once

#include "transport/TransportButtonPress.h"

#include <QAbstractButton>
#include <QColor>

namespace varnel {

// A glyph-only button of the transport (previous, next, shuffle, repeat): the symbol in its
// tint at `glyphSize`, drawn at 30 % while disabled, with the transport's press look. The
// tooltip and the accessible name are plain text set by the owner. Main thread.
class TransportNavButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kDisabledOpacity = 0.3;

    TransportNavButton(const QString& symbol, double glyphSize, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }
    // An invalid colour draws in the theme's secondary text colour.
    void setTint(const QColor& tint);
    QColor tint() const { return m_tint; }
    // Tooltip and accessible name together.
    void setLabel(const QString& accessibleName, const QString& toolTip);
    double pressScale() const { return m_press.scale(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    double m_glyphSize;
    QColor m_tint;
    TransportButtonPress m_press;
};

} // namespace varnel
