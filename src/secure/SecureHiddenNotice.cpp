/*
 * Builds an empty-state panel whose text names the hidden items; message() is static, so the
 * constructor can call it before the base class exists.
 */
#include "secure/SecureHiddenNotice.h"

#include "sharedui/OlvexIcons.h"

namespace varnel {

SecureHiddenNotice::SecureHiddenNotice(const QString& subject, QWidget* parent)
    : OlvexEmptyState(QStringLiteral("Secure Mode"), olvex::OlvexSymbol("lock.fill"), message(subject), parent)
{
}

QString SecureHiddenNotice::message(const QString& subject)
{
    return QStringLiteral("Your normal ") + subject
           + QStringLiteral(" stay in the normal world. Exit Secure Mode (click the gold chip) to see them again.");
}

} // namespace varnel
