// Status and failure texts read whole: the wrapped text gets the lines it needs where a layout
// places it, and where its space is fixed it ends in "…" and shows whole in its tooltip; a
// status chip too narrow for its text shows it whole in its tooltip.

#include "KitTestSupport.h"

#include "sharedui/OlvexStatusBar.h"
#include "sharedui/OlvexWrappedText.h"
#include "support/ShownWhole.h"

#include <QVBoxLayout>

namespace olvex {
namespace {

const QString kProblem = QStringLiteral("Couldn't play “05 Lullaby (Reprise)”: no sound output could be opened. Start the sound "
                                        "server (PipeWire or PulseAudio) and press Play again.");

using varnel::test::hoverToolTip;

class OlvexWrappedTextTest : public test::KitTest {};

TEST_F(OlvexWrappedTextTest, LaidOutCentredInAColumnItTakesTheLinesItNeeds)
{
    // A column of any width, the text centred at most 420 wide between two stretches: the
    // way the pages and windows place a problem.
    for (const int width : {1920, 700, 430, 300}) {
        SCOPED_TRACE(width);
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        layout->addStretch(1);
        auto* text = new OlvexWrappedText;
        text->setMaximumWidth(420);
        text->setAlignment(Qt::AlignHCenter);
        text->setText(kProblem);
        layout->addWidget(text, 0, Qt::AlignHCenter);
        layout->addStretch(1);
        column.resize(width, 600);
        column.show();
        layout->activate();

        EXPECT_LE(text->width(), 420);
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        EXPECT_GT(text->shownLines().size(), 1);
        EXPECT_FALSE(text->isElided());
        EXPECT_EQ(text->shownLines().join(u' '), kProblem);
        EXPECT_TRUE(hoverToolTip(*text).isEmpty());
    }
}

TEST_F(OlvexWrappedTextTest, WhereItsSpaceIsFixedItEndsInAnEllipsisAndTheTooltipHoldsTheWhole)
{
    OlvexWrappedText text;
    text.setText(kProblem);
    const int line = text.fontMetrics().lineSpacing();
    text.setGeometry(0, 0, 220, 2 * line);
    text.show();
    ASSERT_GT(text.heightForWidth(220), 2 * line);
    EXPECT_TRUE(text.isElided());
    const QStringList shown = text.shownLines();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown.last().endsWith(u'…')) << shown.last().toStdString();
    EXPECT_TRUE(kProblem.startsWith(shown.first()));
    EXPECT_EQ(hoverToolTip(text), kProblem);

    // Given the room it asks for, it is whole and has no tooltip.
    text.resize(220, text.heightForWidth(220));
    EXPECT_FALSE(text.isElided());
    EXPECT_TRUE(hoverToolTip(text).isEmpty());

    // Its own line breaks stand, however wide it is.
    text.setText(QStringLiteral("first\nsecond"));
    text.resize(400, text.heightForWidth(400));
    EXPECT_EQ(text.shownLines(), (QStringList{"first", "second"}));
}

TEST_F(OlvexWrappedTextTest, AChipTooNarrowForItsTextShowsItWholeInTheTooltipUnlessItHasHelp)
{
    OlvexStatusChip chip(kProblem, std::nullopt, OlvexTheme::accent());
    chip.resize(chip.sizeHint());
    chip.show();
    EXPECT_TRUE(hoverToolTip(chip).isEmpty());
    chip.resize(200, chip.sizeHint().height());
    EXPECT_TRUE(chip.shownText().endsWith(u'…'));
    EXPECT_EQ(hoverToolTip(chip), kProblem);
    chip.setChipText(QStringLiteral("Short"));
    EXPECT_TRUE(hoverToolTip(chip).isEmpty());

    chip.setChipText(kProblem);
    chip.setHelp(QStringLiteral("Open Now Playing"));
    EXPECT_EQ(hoverToolTip(chip), QStringLiteral("Open Now Playing"));
}

} // namespace
} // namespace olvex
