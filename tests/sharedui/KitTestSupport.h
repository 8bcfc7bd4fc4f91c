#pragma once

// Shared helpers of the kit's tests: a dark, motion-free application look, offscreen
// rendering onto a known background and colour comparisons with a small tolerance.

#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace olvex::test {

// Every kit test runs with the application's look: dark only, no animation.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OlvexAppearance::setPolicy(OlvexAppearancePolicy::darkOnly);
        OlvexTheme::setSignature(OlvexSignature::none);
        OlvexMotion::setReduceMotion(true);
        OlvexTheme::apply(*qApp);
    }
    void TearDown() override
    {
        OlvexTheme::setSignature(OlvexSignature::none);
        OlvexMotion::setReduceMotion(true);
    }
};

// The widget (laid out at its size hint when it has no size) drawn over `background`.
inline QImage renderOn(QWidget& widget, const QColor& background)
{
    if (widget.size().isEmpty() || widget.testAttribute(Qt::WA_Resized) == false)
        widget.resize(widget.sizeHint());
    widget.ensurePolished();
    if (widget.layout())
        widget.layout()->activate();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline ::testing::AssertionResult colorNear(const QColor& actual, const QColor& expected, int tolerance = 3)
{
    const int worst = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                                std::abs(actual.blue() - expected.blue())});
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.name().toStdString() << " is not near "
                                         << expected.name().toStdString() << " (off by " << worst << ")";
}

inline QColor pixel(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

inline void hover(QWidget* widget)
{
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &enter);
}

inline void unhover(QWidget* widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

} // namespace olvex::test
