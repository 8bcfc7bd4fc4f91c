#include "sharedui/OlvexTheme.h"
#include "video/HoverRevealedControls.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// A 640 × 360 picture with a 200 × 40 controls strip and a hide delay of 30 ms.
class HoverRevealedControlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        olvex::OlvexMotion::setReduceMotion(false);
        controls = new QWidget;
        controls->setFixedSize(200, 40);
        overlay = std::make_unique<HoverRevealedControls>(new QWidget, controls);
        overlay->setHideDelay(30);
        overlay->resize(640, 360);
    }
    void TearDown() override { olvex::OlvexMotion::setReduceMotion(false); }

    void moveTo(QPointF point)
    {
        QMouseEvent move(QEvent::MouseMove, point, overlay->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(overlay->picture(), &move);
    }
    bool waitForHidden()
    {
        QSignalSpy hidden(overlay.get(), &HoverRevealedControls::controlsVisibleChanged);
        return overlay->controlsVisible() ? hidden.wait(5000) && !overlay->controlsVisible() : true;
    }
    QTimer* hideTimer() const
    {
        return overlay->findChild<QTimer*>(QStringLiteral("controls-hide-timer"), Qt::FindDirectChildrenOnly);
    }
    double opacity() const
    {
        return static_cast<QGraphicsOpacityEffect*>(controls->graphicsEffect())->opacity();
    }

    QWidget* controls = nullptr;
    std::unique_ptr<HoverRevealedControls> overlay;
};

TEST_F(HoverRevealedControlsTest, LaysTheControlsOverTheBottomWithTheirMarginsInTheFrame)
{
    overlay->show();
    EXPECT_EQ(controls->geometry(), QRect(220, 306, 200, 40));
    EXPECT_EQ(overlay->controlsFrame(), QRectF(206, 306, 228, 54));
    EXPECT_EQ(overlay->picture()->geometry(), QRect(0, 0, 640, 360));
}

TEST_F(HoverRevealedControlsTest, ShowsOnAppearingAndHidesAfterTheDelay)
{
    overlay->show();
    EXPECT_TRUE(overlay->controlsVisible());
    EXPECT_TRUE(overlay->controlsHitTest(QPointF(300, 320)));
    ASSERT_TRUE(waitForHidden());
    // Hidden controls take no clicks and the hit test lets the picture have them.
    EXPECT_FALSE(overlay->controlsHitTest(QPointF(300, 320)));
    EXPECT_TRUE(controls->testAttribute(Qt::WA_TransparentForMouseEvents));

    moveTo(QPointF(100, 100)); // any move over the picture reveals them
    EXPECT_TRUE(overlay->controlsVisible());
    EXPECT_FALSE(controls->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(waitForHidden()); // the pointer rests off the controls
}

TEST_F(HoverRevealedControlsTest, StayWhileThePointerRestsOnThemOrInTheirMargins)
{
    overlay->show();
    for (const QPointF resting : {QPointF(300, 320), QPointF(210, 355), QPointF(206, 306)}) {
        moveTo(resting);
        QSignalSpy visibility(overlay.get(), &HoverRevealedControls::controlsVisibleChanged);
        // Several delays pass: each check finds the pointer on them and re-arms.
        QSignalSpy checks(hideTimer(), &QTimer::timeout);
        ASSERT_TRUE(QTest::qWaitFor([&] { return checks.count() >= 3; }, 5000));
        EXPECT_TRUE(overlay->controlsVisible()) << resting.x() << "," << resting.y();
        EXPECT_EQ(visibility.count(), 0);
    }
    moveTo(QPointF(434, 360)); // the frame's far corner is outside
    ASSERT_TRUE(waitForHidden());
}

TEST_F(HoverRevealedControlsTest, LeavingThePictureRevealsThenHides)
{
    overlay->show();
    moveTo(QPointF(300, 320));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(overlay.get(), &leave);
    EXPECT_TRUE(overlay->controlsVisible());
    ASSERT_TRUE(waitForHidden()); // no pointer: nothing keeps them
}

TEST_F(HoverRevealedControlsTest, FadesUnlessMotionIsReduced)
{
    overlay->show();
    ASSERT_TRUE(waitForHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opacity() == 0.0; }, 5000)); // faded out
    moveTo(QPointF(300, 320)); // onto the controls, which then stay
    EXPECT_LT(opacity(), 1.0); // the fade in has only begun
    EXPECT_TRUE(QTest::qWaitFor([&] { return opacity() == 1.0; }, 5000));

    olvex::OlvexMotion::setReduceMotion(true);
    moveTo(QPointF(10, 10));
    ASSERT_TRUE(waitForHidden());
    EXPECT_EQ(opacity(), 0.0);
    moveTo(QPointF(10, 10));
    EXPECT_EQ(opacity(), 1.0);
}

} // namespace
} // namespace varnel
