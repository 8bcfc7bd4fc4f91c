/*
 * Keeps the items as UTF-8 bytes in a hash, with two switches that make operations fail. One mutex
 * guards the hash and both switches, and each method holds it for its whole run, so a switch never
 * changes in the middle of an operation.
 */
#include "platform/InMemoryKeychain.h"

#include <QMutexLocker>

namespace varnel {

KeychainRead InMemoryKeychain::read(const QString& account) const
{
    const QMutexLocker lock(&m_mutex);
    if (m_failing)
        return KeychainRead::makeError(QStringLiteral("The keyring is locked."));
    // The lookup comes before the lock test, so that a missing account reads as NotFound even
    // while locked.
    const auto it = m_items.constFind(account);
    if (it == m_items.constEnd())
        return KeychainRead::makeNotFound();
    if (m_locked)
        return KeychainRead::makeError(QString::fromLatin1(KeychainStore::kLockedMessage));
    return keychainTextFromBytes(*it);
}

bool InMemoryKeychain::save(const QString& value, const QString& account)
{
    const QMutexLocker lock(&m_mutex);
    if (m_failing)
        return false;
    m_items.insert(account, value.toUtf8());
    return true;
}

bool InMemoryKeychain::remove(const QString& account)
{
    const QMutexLocker lock(&m_mutex);
    if (m_failing)
        return false;
    // Removing an absent account does nothing and still counts as success.
    m_items.remove(account);
    return true;
}

void InMemoryKeychain::setFailing(bool failing)
{
    const QMutexLocker lock(&m_mutex);
    m_failing = failing;
}

void InMemoryKeychain::setLocked(bool locked)
{
    const QMutexLocker lock(&m_mutex);
    m_locked = locked;
}

void InMemoryKeychain::setRawItem(const QString& account, const QByteArray& bytes)
{
    const QMutexLocker lock(&m_mutex);
    m_items.insert(account, bytes);
}

int InMemoryKeychain::itemCount() const
{
    const QMutexLocker lock(&m_mutex);
    return int(m_items.size());
}

} // namespace varnel
