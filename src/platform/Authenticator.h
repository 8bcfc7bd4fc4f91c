#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

namespace varnel {

// Checks the account password of the user running the program through PAM, service
// "olvex-varnel" (scripts/bootstrap installs /etc/pam.d/olvex-varnel: common-auth and
// common-account). The user is never asked for a name: PAM gets the name of getuid()'s account.
// Both pam_authenticate and pam_acct_mgmt must succeed, and the modules must leave PAM_USER
// as it was.
class Authenticator {
public:
    static constexpr const char* kService = "olvex-varnel";

    enum class Outcome { Succeeded, Failed, Cancelled, Unavailable };

    // What the user is told: none for Succeeded; "Authentication was cancelled.",
    // "Authentication failed." or "Authentication isn't available on this computer." (PAM
    // can't start).
    static QString message(Outcome outcome);
    // The prompt of the password dialog: "Type your password to " + reason + ".".
    static QString prompt(const QString& reason);

    explicit Authenticator(QString service = QString::fromLatin1(kService));

    // Blocking: PAM may sleep its fail delay after a wrong password, so call it off the main
    // thread. Wipes `password` before returning. Any thread.
    Outcome verify(QByteArray& password) const;
    // verify() on a thread of the global pool; `done` runs on `context`'s thread, and not at
    // all once `context` is gone. Takes the password over and wipes it.
    void verifyAsync(QByteArray password, QObject* context, std::function<void(Outcome)> done) const;

private:
    QString m_service;
};

// Overwrites a buffer that held a secret in a way the compiler keeps.
void wipeSecret(QByteArray& secret);

} // namespace varnel
