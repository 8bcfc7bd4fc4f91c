/*
 * Checks the password prompt both as the application opens it, finding the visible dialog among
 * the top-level widgets and rejecting it to see the callback's answer, and as a bare dialog whose
 * typed text is taken out as bytes.
 */
#include "secure/SecurePasswordDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(SecurePasswordDialog, AsksOnlyForThePasswordAndCancellingSaysSo)
{
    // Empty until the callback runs, so no answer and a refusal can be told apart.
    std::optional<std::pair<bool, QString>> answer;
    authenticateWithPasswordDialog(QStringLiteral("enter Secure Mode"), [&](bool ok, QString error) { answer.emplace(ok, error); });
    SecurePasswordDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<SecurePasswordDialog*>(widget); found && found->isVisible())
            dialog = found;
    }
    ASSERT_TRUE(dialog);
    const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 1) << "no name field";
    EXPECT_EQ(fields[0]->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->findChild<QLabel*>()->text(), QStringLiteral("Type your password to enter Secure Mode."));

    fields[0]->setText(QStringLiteral("typed"));
    dialog->reject();
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::make_pair(false, QStringLiteral("Authentication was cancelled.")));
}

TEST(SecurePasswordDialog, HandsThePasswordOverOnceAndClearsTheField)
{
    SecurePasswordDialog dialog(QStringLiteral("enter Secure Mode"));
    dialog.findChild<QLineEdit*>()->setText(QStringLiteral("pässword"));
    // The ä takes two bytes in UTF-8, so these eight characters come out as nine bytes.
    EXPECT_EQ(dialog.takePassword(), QStringLiteral("pässword").toUtf8());
    EXPECT_TRUE(dialog.findChild<QLineEdit*>()->text().isEmpty());
}

} // namespace
} // namespace varnel
