#pragma once

// Whether a status or failure text on screen can be read whole. Header-only, for the suites of
// the views that show such texts.

#include "sharedui/OlvexWrappedText.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include <gtest/gtest.h>

namespace varnel::test {

// The label under `root` that would show with it and whose text is `text`, else null.
inline QLabel* labelShowing(const QWidget& root, const QString& text)
{
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&root) && label->text() == text)
            return label;
    }
    return nullptr;
}

// Whether `label` is as tall as its lines need at the width it was given, none cut short.
inline ::testing::AssertionResult shownWhole(const QLabel* label)
{
    if (!label)
        return ::testing::AssertionFailure() << "no label shows the text";
    if (label->height() < label->heightForWidth(label->width()))
        return ::testing::AssertionFailure() << label->width() << " wide and " << label->height() << " tall, its lines need "
                                             << label->heightForWidth(label->width());
    if (const auto* wrapped = qobject_cast<const olvex::OlvexWrappedText*>(label); wrapped && wrapped->isElided())
        return ::testing::AssertionFailure() << "cut short: " << wrapped->shownLines().join(u'|').toStdString();
    return ::testing::AssertionSuccess();
}

// The tooltip a hover over the middle of `widget` brings up; empty when it brings up none.
inline QString hoverToolTip(QWidget& widget)
{
    const QPoint middle = widget.rect().center();
    QHelpEvent hover(QEvent::ToolTip, middle, widget.mapToGlobal(middle));
    QApplication::sendEvent(&widget, &hover);
    return hover.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace varnel::test
