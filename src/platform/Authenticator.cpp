#include "platform/Authenticator.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <security/pam_appl.h>

#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace varnel {
namespace {

// The conversation: the password for every hidden prompt, an empty answer for messages, and
// a refusal of every visible prompt (a module asking for a name: our dialog never does).
int converse(int count, const struct pam_message** messages, struct pam_response** responses, void* data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    const QByteArray& password = *static_cast<const QByteArray*>(data);
    auto* answers = static_cast<pam_response*>(std::calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!answers)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        switch (messages[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            answers[i].resp = strndup(password.constData(), static_cast<size_t>(password.size()));
            if (!answers[i].resp) {
                for (int j = 0; j < i; ++j) {
                    if (answers[j].resp) {
                        explicit_bzero(answers[j].resp, strlen(answers[j].resp));
                        std::free(answers[j].resp);
                    }
                }
                std::free(answers);
                return PAM_BUF_ERR;
            }
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            break;
        default:
            for (int j = 0; j < i; ++j) {
                if (answers[j].resp) {
                    explicit_bzero(answers[j].resp, strlen(answers[j].resp));
                    std::free(answers[j].resp);
                }
            }
            std::free(answers);
            return PAM_CONV_ERR;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

std::optional<QByteArray> currentUserName()
{
    const passwd* account = ::getpwuid(::getuid());
    if (!account || !account->pw_name)
        return std::nullopt;
    return QByteArray(account->pw_name);
}

} // namespace

QString Authenticator::message(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Succeeded:
        return {};
    case Outcome::Failed:
        return QStringLiteral("Authentication failed.");
    case Outcome::Cancelled:
        return QStringLiteral("Authentication was cancelled.");
    case Outcome::Unavailable:
        return QStringLiteral("Authentication isn't available on this computer.");
    }
    return {};
}

QString Authenticator::prompt(const QString& reason)
{
    return QStringLiteral("Type your password to ") + reason + QLatin1Char('.');
}

Authenticator::Authenticator(QString service)
    : m_service(std::move(service))
{
}

Authenticator::Outcome Authenticator::verify(QByteArray& password) const
{
    // A private copy, so that wiping never touches a buffer shared with the caller's copies.
    QByteArray secret(password.constData(), password.size());
    wipeSecret(password);

    const auto user = currentUserName();
    if (!user) {
        wipeSecret(secret);
        return Outcome::Unavailable;
    }
    const pam_conv conversation{&converse, &secret};
    pam_handle_t* handle = nullptr;
    int status = ::pam_start(m_service.toUtf8().constData(), user->constData(), &conversation, &handle);
    if (status != PAM_SUCCESS || !handle) {
        if (handle)
            ::pam_end(handle, status);
        wipeSecret(secret);
        return Outcome::Unavailable;
    }
    status = ::pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS)
        status = ::pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS) {
        // A module that switched the user has not checked this user's password.
        const void* item = nullptr;
        if (::pam_get_item(handle, PAM_USER, &item) != PAM_SUCCESS || !item || *user != static_cast<const char*>(item))
            status = PAM_PERM_DENIED;
    }
    ::pam_end(handle, status);
    wipeSecret(secret);
    return status == PAM_SUCCESS ? Outcome::Succeeded : Outcome::Failed;
}

void Authenticator::verifyAsync(QByteArray password, QObject* context, std::function<void(Outcome)> done) const
{
    QThreadPool::globalInstance()->start([authenticator = *this, secret = std::move(password), guard = QPointer<QObject>(context), done = std::move(done)]() mutable {
        const Outcome outcome = authenticator.verify(secret);
        if (QObject* target = guard.data())
            QMetaObject::invokeMethod(target, [done = std::move(done), outcome] { done(outcome); }, Qt::QueuedConnection);
    });
}

void wipeSecret(QByteArray& secret)
{
    // Copies of a secret share its bytes: they are overwritten in place, for every holder.
    // Bytes the array doesn't own (raw or static data) can't be written and are only dropped.
    if (!secret.isEmpty() && secret.data_ptr().isMutable())
        explicit_bzero(const_cast<char*>(secret.constData()), static_cast<size_t>(secret.size()));
    secret.clear();
}

} // namespace varnel
