#pragma once

#include "platform/KeychainStore.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>

namespace varnel {

// A keyring held in memory, for tests: it can be switched into failure and can hold bytes
// that are not text, as a damaged keyring item would. Any thread.
class InMemoryKeychain final : public KeychainStore {
public:
    KeychainRead read(const QString& account) const override;
    bool save(const QString& value, const QString& account) override;
    bool remove(const QString& account) override;

    // While failing, every read answers Error and every save or delete reports false and
    // changes nothing.
    void setFailing(bool failing);
    // While locked, reading an account that has an item answers Error with
    // KeychainStore::kLockedMessage; an account without one still reads NotFound, and saves and
    // deletes go through (a user who dismisses the unlock prompt of a read but accepts the one
    // of a write).
    void setLocked(bool locked);
    // Puts raw bytes under `account`, bypassing the text encoding.
    void setRawItem(const QString& account, const QByteArray& bytes);
    int itemCount() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_items;
    bool m_failing = false;
    bool m_locked = false;
};

} // namespace varnel
