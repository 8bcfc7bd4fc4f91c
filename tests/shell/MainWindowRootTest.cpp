/*
 * Checks which of two views a main window root shows, driven by a legal acceptance model that
 * keeps its state in a defaults file in a temporary folder. The views come from factory lambdas,
 * and counters in them show whether a view was made too early, twice or needlessly. Acceptance
 * reaches the root through the model, whether it is recorded before the root exists or by a click
 * in the legal view.
 */
#include "platform/UserDefaults.h"
#include "shell/LegalAcceptanceModel.h"
#include "shell/LegalAcceptanceView.h"
#include "shell/MainWindowRoot.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

TEST(MainWindowRootTest, FirstStartShowsTheLegalViewAndAcceptanceSwapsInTheShellOnce)
{
    test::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    LegalAcceptanceModel model(defaults);
    int shellsMade = 0;
    MainWindowRoot root(
        model, [&] { return new LegalAcceptanceView(model, LegalAcceptanceView::Hooks{}); },
        [&] {
            ++shellsMade;
            return new QLabel(QStringLiteral("shell"));
        });
    // The spy must listen before the click, because the swap and its signal are expected within
    // the click itself, with no event loop run afterwards.
    QSignalSpy shown(&root, &MainWindowRoot::shellShown);
    root.show();
    auto* legal = qobject_cast<LegalAcceptanceView*>(root.current());
    ASSERT_NE(legal, nullptr);
    EXPECT_EQ(shellsMade, 0);

    legal->termsBox()->setChecked(true);
    legal->privacyBox()->setChecked(true);
    QTest::mouseClick(legal->acceptButton(), Qt::LeftButton);
    EXPECT_TRUE(root.showsShell());
    EXPECT_EQ(shellsMade, 1);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(root.current())->text(), QStringLiteral("shell"));

    // The model announces every assignment; the shell is kept, not made again.
    model.record(LegalAcceptance::Action::AcceptAndContinue, true, true);
    EXPECT_EQ(shellsMade, 1);
}

TEST(MainWindowRootTest, AnAcceptedStartGoesStraightToTheShell)
{
    test::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    LegalAcceptanceModel model(defaults);
    ASSERT_TRUE(model.record(LegalAcceptance::Action::AcceptAndContinue, true, true));
    // A second model over the same defaults plays the next start, so the acceptance has to come
    // from what the first model stored.
    LegalAcceptanceModel restarted(defaults);
    int legalViewsMade = 0;
    MainWindowRoot root(
        restarted,
        [&] {
            ++legalViewsMade;
            return new QLabel(QStringLiteral("legal"));
        },
        [] { return new QLabel(QStringLiteral("shell")); });
    EXPECT_TRUE(root.showsShell());
    EXPECT_EQ(legalViewsMade, 0);
}

} // namespace
