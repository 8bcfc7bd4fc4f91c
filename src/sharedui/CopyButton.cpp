/*
 * Each click runs copy(), which fills the clipboard and swaps the label for "Copied" until a timer
 * restores it.
 */
#include "sharedui/CopyButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace olvex {

CopyButton::CopyButton(const QString& text, const QString& label, QWidget* parent)
    : OlvexButton(label, OlvexButtonStyle::secondary, parent)
    , m_label(label)
{
    setCopyText(text);
    connect(this, &QAbstractButton::clicked, this, &CopyButton::copy);
}

void CopyButton::setCopyText(const QString& text)
{
    m_text = text;
    setEnabled(!text.isEmpty());
}

void CopyButton::copy()
{
    // A disabled button gets no clicks, but copy() is public and may be called directly; an empty
    // text must not wipe the clipboard.
    if (m_text.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_text);
    setDidCopy(true);
    // Each press starts its own reset; the first to fire ends the confirmation.
    QTimer::singleShot(kConfirmMs, this, [this] { setDidCopy(false); });
}

void CopyButton::setDidCopy(bool didCopy)
{
    m_didCopy = didCopy;
    setText(didCopy ? QStringLiteral("Copied") : m_label);
    // The two labels differ in width, so the layout has to ask for the size again.
    updateGeometry();
}

} // namespace olvex
