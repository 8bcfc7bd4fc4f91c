// The kit's confirmation dialog and the card look of group boxes.

#include "KitTestSupport.h"

#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexCard.h"
#include "sharedui/OlvexConfirmDialog.h"
#include "sharedui/OlvexPage.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace olvex {
namespace {

class OlvexConfirmTest : public test::KitTest {};

// The question both dialog tests ask. The closing `true` goes with the danger look of the
// confirming button, which the first test checks.
OlvexConfirmation clearHistory()
{
    return {QStringLiteral("Clear Recently Played?"),
        QStringLiteral("Forgets this list and the watch positions in it. Your files, playlists and ratings are untouched."),
        QStringLiteral("Clear History"), true};
}

TEST_F(OlvexConfirmTest, AsksWithTheKitsDarkCardAndNoIcon)
{
    OlvexConfirmDialog dialog(clearHistory());
    EXPECT_EQ(dialog.titleLabel()->text(), QStringLiteral("Clear Recently Played?"));
    EXPECT_TRUE(dialog.messageLabel()->text().startsWith(QStringLiteral("Forgets this list")));
    EXPECT_EQ(dialog.confirmButton()->text(), QStringLiteral("Clear History"));
    EXPECT_EQ(dialog.confirmButton()->buttonStyle(), OlvexButtonStyle::danger);
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
    // Goes through every label in the dialog, not just the title and the message, so an icon added
    // anywhere would be found.
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        EXPECT_TRUE(label->pixmap().isNull()) << "no clip-art icon";

    // On a transparent ground the shadow's margin stays translucent, so the full alpha checked
    // below shows that the point lies on the card.
    const QImage image = test::renderOn(dialog, Qt::transparent);
    // 4 px above the card's lower edge, found by taking the shadow's margin off the image's
    // height.
    const QColor middle = image.pixelColor(image.width() / 2, image.height() - OlvexCard::kShadowMargins.bottom() - 4);
    EXPECT_LT(middle.lightnessF(), 0.3) << middle.name().toStdString();
    EXPECT_EQ(middle.alpha(), 255);
}

// ask() returns only once the dialog has been answered, so each answer is queued first and runs
// while ask() is waiting.
TEST_F(OlvexConfirmTest, OnlyTheConfirmingButtonConfirms)
{
    struct Case {
        const char* name;
        std::function<void(OlvexConfirmDialog&)> answer;
        bool confirmed;
    };
    const std::vector<Case> cases{
        {"confirm", [](OlvexConfirmDialog& d) { QTest::mouseClick(d.confirmButton(), Qt::LeftButton); }, true},
        {"cancel", [](OlvexConfirmDialog& d) { QTest::mouseClick(d.cancelButton(), Qt::LeftButton); }, false},
        {"escape", [](OlvexConfirmDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.show();
        // Cancelling and failing both give false, so this flag shows that the answer was really
        // given.
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = window.findChild<OlvexConfirmDialog*>();
            // ASSERT leaves only the lambda here, not the test; `answered` then stays false.
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(dialog->isVisible());
            c.answer(*dialog);
            answered = true;
        });
        EXPECT_EQ(OlvexConfirmDialog::ask(&window, clearHistory()), c.confirmed) << c.name;
        EXPECT_TRUE(answered) << c.name;
    }
}

// Reads the painted shadow and highlight as differences in brightness, not as exact colours, so
// small changes to the look pass.
TEST_F(OlvexConfirmTest, GroupBoxesArePaintedAsKitCards)
{
    QWidget container;
    auto* box = new QGroupBox(QStringLiteral("Card"), &container);
    box->setFixedSize(300, 160);
    // Applied to the container, but it must reach the group box inside it.
    OlvexCardStyle::applyTo(&container);
    // Over a bright known background the shadow shows plainly.
    const QColor background(200, 30, 30);
    const QImage image = test::renderOn(*box, background);
    // The card is smaller than the box's widget, which leaves room for the shadow below it.
    const QRectF card = OlvexCardStyle::cardRect(*box);
    const int x = int(card.center().x());

    // The soft shadow darkens what lies just under the card, and only darkens it.
    const QColor underCard = image.pixelColor(x, int(card.bottom()) + 5);
    // Red is the bright channel of this background, so it shows the shading best: it must drop
    // from 200 to below 190 but stay above 100.
    EXPECT_LT(underCard.red(), background.red() - 10) << underCard.name().toStdString();
    EXPECT_GT(underCard.red(), 100) << "the background, shaded: " << underCard.name().toStdString();
    // The raised highlight: the card is lighter at its top than at its bottom.
    const QColor top = image.pixelColor(x, int(card.top()) + 4);
    const QColor bottom = image.pixelColor(x, int(card.bottom()) - 4);
    EXPECT_GT(top.lightnessF(), bottom.lightnessF() + 0.01) << top.name().toStdString() << " over " << bottom.name().toStdString();
}

} // namespace
} // namespace olvex
