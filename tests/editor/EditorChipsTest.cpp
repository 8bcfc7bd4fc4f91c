/*
 * Checks the editor's row of choice chips and the card that holds captioned rows. A chip row gets
 * its value through a binding: it marks the chip whose option equals the value read, and a click
 * writes that chip's option back. A value changed from outside shows after refresh().
 */
#include "editor/EditorCard.h"
#include "editor/EditorChips.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace varnel;

namespace {

// Holds the value behind a row and counts the writes, so a click that stores the same value again
// can be told from one that stores nothing.
struct Bound {
    int value = 0;
    int writes = 0;

    // Both functions capture this, so the Bound must stay in place and outlive every row built on
    // its binding.
    EditorChips::Binding<int> binding()
    {
        return {[this] { return value; }, [this](const int& v) {
                    value = v;
                    ++writes;
                }};
    }
};

QString number(const int& value)
{
    return QString::number(value);
}

} // namespace

TEST(EditorChipsTest, MarksTheBoundValueAndWritesClicks)
{
    Bound bound{20};
    EditorChips* row = EditorChips::make<int>({10, 20, 30}, bound.binding(), &EditorChips::always<int>, number);
    // The row has no parent to delete it. Declared after bound, the owner is destroyed first.
    std::unique_ptr<EditorChips> owner(row);
    ASSERT_EQ(row->chips().size(), 3);
    EXPECT_EQ(row->chips()[1]->text(), "20");
    EXPECT_EQ(row->selectedIndex(), 1);

    row->chips()[2]->click();
    EXPECT_EQ(bound.value, 30);
    EXPECT_EQ(row->selectedIndex(), 2);
    // The selected chip again writes the same value and stays selected.
    row->chips()[2]->click();
    EXPECT_EQ(bound.writes, 2);
    EXPECT_EQ(row->selectedIndex(), 2);

    // A value outside the options marks no chip; a click then selects one.
    bound.value = 99;
    row->refresh();
    EXPECT_EQ(row->selectedIndex(), std::nullopt);
    row->chips()[0]->click();
    EXPECT_EQ(bound.value, 10);
    EXPECT_EQ(row->selectedIndex(), 0);
}

TEST(EditorChipsTest, DisabledChipsIgnoreClicksAndEmptyRows)
{
    Bound bound{1};
    std::unique_ptr<EditorChips> row(
        EditorChips::make<int>({1, 2}, bound.binding(), [](const int& v) { return v != 2; }, number));
    EXPECT_TRUE(row->chips()[0]->isEnabled());
    EXPECT_FALSE(row->chips()[1]->isEnabled());
    // The predicate turns down 2, so this click must not reach the binding: the value stays 1 with
    // no write counted.
    row->chips()[1]->click();
    EXPECT_EQ(bound.value, 1);
    EXPECT_EQ(bound.writes, 0);

    std::unique_ptr<EditorChips> empty(EditorChips::make<int>({}, bound.binding(), &EditorChips::always<int>, number));
    EXPECT_TRUE(empty->chips().isEmpty());
    EXPECT_EQ(empty->selectedIndex(), std::nullopt);
}

TEST(EditorChipsTest, CardHeaderAndLabelledRow)
{
    EditorCard plain(QStringLiteral("Trim"));
    EXPECT_EQ(plain.title(), "Trim");
    EXPECT_EQ(plain.trailing(), std::nullopt);
    EditorCard counted(QStringLiteral("Split points"), QStringLiteral("2 parts"));
    EXPECT_EQ(counted.trailing(), QString("2 parts"));
    counted.setTrailing(std::nullopt);
    EXPECT_EQ(counted.trailing(), std::nullopt);

    // The caption is a label of its own ahead of the one passed in, hence two labels; its width is
    // the fixed caption width, not that of the text.
    QWidget* row = plain.addRow(QStringLiteral("Keep"), {new QLabel(QStringLiteral("x"))});
    auto labels = row->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), "Keep");
    EXPECT_EQ(labels[0]->width(), EditorCard::kCaptionWidth);
}
