#pragma once

// A secondary button that puts a text on the clipboard and confirms with "Copied" for
// 1.5 s; disabled while the text is empty. Main thread.

#include "sharedui/OlvexButton.h"

namespace olvex {

class CopyButton : public OlvexButton {
public:
    static constexpr int kConfirmMs = 1500;

    explicit CopyButton(const QString& text, const QString& label = QStringLiteral("Copy"), QWidget* parent = nullptr);
    void setCopyText(const QString& text);
    QString copyText() const { return m_text; }
    QString label() const { return m_label; }
    bool didCopy() const { return m_didCopy; }
    // Puts the text on the clipboard, replacing all it held, and shows "Copied". Each press
    // starts its own 1.5 s reset; the first to fire ends the confirmation.
    void copy();

private:
    void setDidCopy(bool didCopy);

    QString m_label;
    QString m_text;
    bool m_didCopy = false;
};

} // namespace olvex
