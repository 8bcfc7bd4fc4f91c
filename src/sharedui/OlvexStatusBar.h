#pragma once

// The thin bar along the bottom of a window (26 px on the chrome colour) holding a leading
// and a trailing group of the caller's widgets pushed apart, and the small tinted chips
// that fill it. Main thread.

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace olvex {

class OlvexStatusBar : public QWidget {
public:
    explicit OlvexStatusBar(QWidget* parent = nullptr);
    // Add the caller's widgets here; the groups keep 14 px between their widgets.
    QHBoxLayout* leadingLayout() const { return m_leading; }
    QHBoxLayout* trailingLayout() const { return m_trailing; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_leading;
    QHBoxLayout* m_trailing;
};

// A symbol and a short plain text in `tint` on a faint fill of the same tint (0.12). With
// an action the chip is a borderless button that runs it; without one it ignores clicks.
// A text cut short for the chip's width shows whole in the tooltip, unless the chip has help.
class OlvexStatusChip : public QAbstractButton {
public:
    OlvexStatusChip(const QString& text, const std::optional<QString>& systemImage, const QColor& tint,
                    const std::optional<QString>& help = std::nullopt, std::function<void()> action = {},
                    QWidget* parent = nullptr);

    void setChipText(const QString& text);
    void setSystemImage(const std::optional<QString>& systemImage);
    void setTint(const QColor& tint);
    void setHelp(const std::optional<QString>& help);
    void setAction(std::function<void()> action);
    bool hasAction() const { return bool(m_action); }
    QColor tint() const { return m_tint; }
    // Where a text too long for the chip is cut (the end by default).
    void setElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode elideMode() const { return m_elideMode; }
    // The text as painted at the chip's present width.
    QString shownText() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QRectF textBox() const;

    std::optional<QString> m_systemImage;
    QColor m_tint;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    std::function<void()> m_action;
};

} // namespace olvex
