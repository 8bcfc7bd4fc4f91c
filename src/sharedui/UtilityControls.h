#pragma once

// Small pieces for utility views: a framed panel that stacks controls, a button that copies
// a text and confirms with "Copied" for 1.5 s, and the scrolling page such cards sit on.
// Main thread.

#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexPage.h"

#include <QColor>
#include <QWidget>

class QVBoxLayout;

namespace olvex {

// The application's own accent for utility views ("OlvexAccent"); the kit's accent until
// the application supplies one.
namespace OlvexAssetColor {
QColor olvexAccent(const QWidget* drawnIn = nullptr);
void setOlvexAccent(const QColor& color);
} // namespace OlvexAssetColor

class UtilityControlsCard : public QWidget {
public:
    explicit UtilityControlsCard(QWidget* parent = nullptr);
    // Add the card's controls here (12 px apart).
    QVBoxLayout* contentLayout() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_content;
};

class CopyButton : public OlvexButton {
public:
    static constexpr int kConfirmMs = 1500;

    explicit CopyButton(const QString& text, const QString& label = QStringLiteral("Copy"), QWidget* parent = nullptr);
    void setCopyText(const QString& text);
    QString copyText() const { return m_text; }
    QString label() const { return m_label; }
    bool didCopy() const { return m_didCopy; }
    // Puts the text on the clipboard, replacing all it held, and shows "Copied".
    void copy();

private:
    void setDidCopy(bool didCopy);

    QString m_label;
    QString m_text;
    bool m_didCopy = false;
};

// A scrolling page for utility cards: the content in a column at most 900 px wide, 16 px
// padding inside and out, group boxes in the card look, on the kit backdrop.
class OlvexUtilityPage : public OlvexScrollPage {
public:
    static constexpr double kMaxColumnWidth = 900;
    explicit OlvexUtilityPage(QWidget* content, QWidget* parent = nullptr);
};

} // namespace olvex
