#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace varnel {

// The account password prompt: "Type your password to " + reason + ".", one hidden field,
// Cancel and OK. Never asks for a name. The typed text is cleared from the field as soon as it
// is handed over. Main thread.
class SecurePasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit SecurePasswordDialog(const QString& reason, QWidget* parent = nullptr);

    // The typed password as UTF-8 (taken out of the field), after the dialog was accepted.
    QByteArray takePassword();

private:
    QLineEdit* m_field = nullptr;
};

// Shows the dialog without blocking; then checks the password with Authenticator on a worker
// thread. `answered` gets true, or false with "Authentication was cancelled.",
// "Authentication failed." or "Authentication isn't available on this computer.".
void authenticateWithPasswordDialog(const QString& reason, std::function<void(bool succeeded, QString error)> answered);

} // namespace varnel
