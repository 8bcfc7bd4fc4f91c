/*
 * Gives the whole application Qt's Fusion style and then a dark palette built from a handful of
 * named colours.
 */
#include "app/StartupTheme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace varnel {

void applyStartupTheme(QApplication& app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    const QColor window(0x1c, 0x1c, 0x1e);
    const QColor base(0x24, 0x24, 0x27);
    const QColor text(0xf2, 0xf2, 0xf5);
    const QColor muted(0x8e, 0x8e, 0x93);
    const QColor accent(0xd4, 0xa5, 0x3c);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, base);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, accent);
    // Near-black instead of `text`: the near-white used elsewhere would be hard to read on the
    // gold accent.
    palette.setColor(QPalette::HighlightedText, QColor(0x11, 0x11, 0x11));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, muted);
    // The calls without a group write the colour for every state, so the disabled overrides have
    // to come after them; set earlier, they would be overwritten by `text`.
    palette.setColor(QPalette::Disabled, QPalette::Text, muted);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, muted);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, muted);
    app.setPalette(palette);
}

} // namespace varnel
