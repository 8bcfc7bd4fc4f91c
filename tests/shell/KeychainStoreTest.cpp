/*
 * Runs the in-memory keychain through the shared contract, then pins what the contract leaves
 * open: one item per account, a keyring that fails, bytes that can't be decoded, and the lookup of
 * stores by service. The lookup tests install local stores in state that outlives the test body,
 * so they pass null before returning.
 */
#include "KeychainContract.h"

#include "platform/InMemoryKeychain.h"
#include "server/ServerKeychain.h"

namespace varnel {
namespace {

TEST(KeychainStoreTest, InMemoryStoreKeepsTheContract)
{
    InMemoryKeychain store;
    test::expectKeychainContract(store, QStringLiteral("memory"));
    // The contract removes both accounts it wrote, so a leftover item means a removal that
    // reported success and did nothing.
    EXPECT_EQ(store.itemCount(), 0);
}

TEST(KeychainStoreTest, SavingTwiceLeavesOneItem)
{
    InMemoryKeychain store;
    store.save(QStringLiteral("a"), QStringLiteral("secure-profile-key"));
    store.save(QStringLiteral("b"), QStringLiteral("secure-profile-key"));
    // A read alone could return the newer value while the older item still lay beside it, so the
    // items are counted.
    EXPECT_EQ(store.itemCount(), 1);
}

// A keyring that can't be asked must never look like an empty one, or callers would write a
// fresh key over the one that seals their data.
TEST(KeychainStoreTest, AFailingKeyringAnswersErrorAndKeepsItsItems)
{
    InMemoryKeychain store;
    ASSERT_TRUE(store.save(QStringLiteral("key material"), QStringLiteral("secure-vault-password")));
    store.setFailing(true);

    const KeychainRead read = store.read(QStringLiteral("secure-vault-password"));
    EXPECT_EQ(read.status, KeychainRead::Status::Error);
    EXPECT_TRUE(read.value.isEmpty());
    EXPECT_FALSE(read.errorMessage.isEmpty());
    // An error text can be shown or logged, so it must not quote the stored secret.
    EXPECT_FALSE(read.errorMessage.contains(QStringLiteral("key material")));
    EXPECT_FALSE(store.save(QStringLiteral("new"), QStringLiteral("secure-vault-password")));
    EXPECT_FALSE(store.remove(QStringLiteral("secure-vault-password")));

    store.setFailing(false);
    // Finding the old value shows that the refused save and remove changed nothing.
    EXPECT_EQ(store.read(QStringLiteral("secure-vault-password")).value, QStringLiteral("key material"));
}

TEST(KeychainStoreTest, BytesThatAreNotTextReadAsAnErrorNotAsAbsent)
{
    InMemoryKeychain store;
    // The byte 0xff never occurs in UTF-8, so the item exists but has no text form. It is planted
    // raw because save() takes only text.
    store.setRawItem(QStringLiteral("opensubtitles-token"), QByteArray("\xff\xfe\x80 broken", 10));
    const KeychainRead read = store.read(QStringLiteral("opensubtitles-token"));
    EXPECT_EQ(read.status, KeychainRead::Status::Error);
    EXPECT_TRUE(read.value.isEmpty());
}

TEST(KeychainStoreTest, SharedStoreCanBeReplacedAndRestored)
{
    InMemoryKeychain memory;
    KeychainStore::setShared(&memory);
    EXPECT_EQ(&KeychainStore::shared(), &memory);
    // Drops the pointer before the local store it refers to is destroyed.
    KeychainStore::setShared(nullptr);
    EXPECT_NE(&KeychainStore::shared(), &memory);
}

TEST(KeychainStoreTest, EachServiceHasItsOwnStore)
{
    const QString app = QString::fromLatin1(KeychainStore::kService);
    const QString server = QString::fromLatin1(server_keychain::kServerService);
    EXPECT_EQ(&KeychainStore::forService(app), &KeychainStore::shared());
    EXPECT_NE(&KeychainStore::forService(server), &KeychainStore::shared());
    EXPECT_EQ(&KeychainStore::forService(server), &KeychainStore::forService(server)) << "one store per service";

    // Replacing one service's store leaves the other's alone.
    InMemoryKeychain appMemory;
    InMemoryKeychain serverMemory;
    KeychainStore::setShared(&appMemory);
    KeychainStore::setForService(server, &serverMemory);
    ASSERT_TRUE(KeychainStore::forService(server).save(QStringLiteral("[\"token\"]"), QString::fromLatin1(server_keychain::kPairedDevicesAccount)));
    EXPECT_EQ(serverMemory.itemCount(), 1);
    EXPECT_EQ(appMemory.itemCount(), 0);
    EXPECT_EQ(KeychainStore::shared().read(QString::fromLatin1(server_keychain::kPairedDevicesAccount)).status,
              KeychainRead::Status::NotFound);
    // Only the server's override goes here; the application's must still be installed for the next
    // check.
    KeychainStore::setForService(server, nullptr);
    EXPECT_EQ(&KeychainStore::shared(), &appMemory) << "restoring the server's store keeps the application's";
    KeychainStore::setShared(nullptr);
}

} // namespace
} // namespace varnel
