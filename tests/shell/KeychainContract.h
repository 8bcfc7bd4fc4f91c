#pragma once

#include "platform/KeychainStore.h"

#include <gtest/gtest.h>

namespace varnel::test {

// What every KeychainStore backend promises, run against an empty store. Account names are
// made unique with `prefix` so a real keyring shared with other runs stays clean.
inline void expectKeychainContract(KeychainStore& store, const QString& prefix)
{
    const QString account = prefix + QStringLiteral("-account");
    const QString other = prefix + QStringLiteral("-other");

    SCOPED_TRACE("never saved");
    EXPECT_EQ(store.read(account).status, KeychainRead::Status::NotFound);

    SCOPED_TRACE("save then read, twice under one account");
    ASSERT_TRUE(store.save(QStringLiteral("first"), account));
    ASSERT_TRUE(store.save(QStringLiteral("sécond ✓"), account));
    ASSERT_TRUE(store.save(QStringLiteral("unrelated"), other));
    const KeychainRead read = store.read(account);
    EXPECT_EQ(read.status, KeychainRead::Status::Found);
    EXPECT_EQ(read.value, QStringLiteral("sécond ✓"));
    EXPECT_TRUE(read.errorMessage.isEmpty());

    SCOPED_TRACE("empty text is a value, not an absence");
    ASSERT_TRUE(store.save(QString(), other));
    EXPECT_EQ(store.read(other).status, KeychainRead::Status::Found);
    EXPECT_EQ(store.read(other).value, QString());

    SCOPED_TRACE("delete, and delete again");
    EXPECT_TRUE(store.remove(account));
    EXPECT_EQ(store.read(account).status, KeychainRead::Status::NotFound);
    EXPECT_TRUE(store.remove(account));
    EXPECT_EQ(store.read(other).status, KeychainRead::Status::Found);
    EXPECT_TRUE(store.remove(other));
}

} // namespace varnel::test
