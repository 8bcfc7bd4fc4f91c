/*
 * Prompts for the account password in a window-modal dialog and reports the outcome through a
 * callback. The request returns once the dialog is open; its end then either answers directly, on
 * a cancel, or moves the typed text out of the field into Authenticator, whose outcome becomes the
 * flag and message handed on.
 */
#include "secure/SecurePasswordDialog.h"

#include "platform/Authenticator.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace varnel {

SecurePasswordDialog::SecurePasswordDialog(const QString& reason, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Olvex Varnel Media Player"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(Authenticator::prompt(reason), this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setObjectName(QStringLiteral("password"));
    layout->addWidget(m_field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QByteArray SecurePasswordDialog::takePassword()
{
    // Copied before the field is cleared, so a second call gets an empty array.
    QByteArray password = m_field->text().toUtf8();
    m_field->clear();
    return password;
}

void authenticateWithPasswordDialog(const QString& reason, std::function<void(bool, QString)> answered)
{
    auto* dialog = new SecurePasswordDialog(reason, QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // finished covers OK, Cancel and closing the window alike. The dialog can still be read here,
    // as delete-on-close defers the deletion to the event loop.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answered = std::move(answered)](int result) {
        if (result != QDialog::Accepted) {
            answered(false, Authenticator::message(Authenticator::Outcome::Cancelled));
            return;
        }
        // The answer must outlive the dialog, which closes now: it is held by the application.
        Authenticator().verifyAsync(dialog->takePassword(), qApp, [answered](Authenticator::Outcome outcome) {
            // A message is passed on success too, so the flag alone tells the result.
            answered(outcome == Authenticator::Outcome::Succeeded, Authenticator::message(outcome));
        });
    });
    dialog->open();
}

} // namespace varnel
