/*
 * Checks the sealed store on real files in a temporary data folder, with an in-memory keychain in
 * place of the system one. saveSealed writes an entry as nonce, ciphertext and tag under one key
 * held in the keychain; loadSealed and openSealed read it back, the latter also telling why
 * nothing came. The tests plant or damage files and key items between those calls, then look at
 * the folder and the keychain. A rule that runs through them is that a failure must not cost data
 * already sealed, or its key.
 */
#include "secure/SealedStore.h"

#include "platform/Crypto.h"
#include "platform/InMemoryKeychain.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Gives the permission bits of a path. A failed stat gives 0, which matches neither 0700 nor 0600,
// so a missing file fails the comparison.
unsigned modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

const QString kKeyAccount = QString::fromLatin1(KeychainStore::kSecureProfileKeyAccount);

class SealedStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old keychain is remembered before it is replaced. TearDown puts it back because the
        // shared one would otherwise still refer to a member that is destroyed with the fixture.
        previousKeychain = &KeychainStore::shared();
        KeychainStore::setShared(&keychain);
    }
    void TearDown() override { KeychainStore::setShared(previousKeychain); }

    QByteArray fileBytes(const QString& name) const
    {
        QFile file(sealedEntryPath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Hidden files are listed too, so a dot-file left behind by a save would show up in the
    // comparisons.
    QStringList storeFiles() const { return QDir(sealedStoreDirectory()).entryList(QDir::Files | QDir::Hidden); }

    test::TempDir dir;
    test::ScopedEnv env{"XDG_DATA_HOME", dir.path()};
    InMemoryKeychain keychain;
    KeychainStore* previousKeychain = nullptr;
};

TEST_F(SealedStoreTest, SealsUnderAStoredKeyWithAFreshNonceAndOpensAgain)
{
    EXPECT_EQ(sealedStoreDirectory(), dir.path() + QStringLiteral("/Olvex Varnel/.secure"));
    ASSERT_TRUE(saveSealed("[]", QStringLiteral("online-stations")).saved);
    const QByteArray first = fileBytes(QStringLiteral("online-stations"));
    EXPECT_EQ(first.size(), 30); // nonce 12 + "[]" + tag 16

    const KeychainRead key = keychain.read(kKeyAccount);
    ASSERT_TRUE(key.found());
    // 32 key bytes in base64 take 44 characters: ten groups of three and a padded group for the
    // last two make 11 groups of 4.
    EXPECT_EQ(key.value.size(), 44);
    // Opening with crypto::open and the stored key, not through loadSealed, pins down the file
    // format itself rather than only a round trip.
    EXPECT_EQ(crypto::open(first, QByteArray::fromBase64(key.value.toLatin1())), QByteArray("[]"));

    const QByteArray profile = R"({"history":{"entries":[]},"folderPaths":["/a"]})";
    ASSERT_TRUE(saveSealed(profile, QStringLiteral("profile")).saved);
    ASSERT_TRUE(saveSealed("[]", QStringLiteral("online-stations")).saved);
    const QByteArray second = fileBytes(QStringLiteral("online-stations"));
    // The same plaintext is sealed twice under the same key, so the first 12 bytes, the nonce,
    // have to differ: repeating a nonce under one key would weaken the encryption.
    EXPECT_NE(first.left(12), second.left(12));
    EXPECT_EQ(fileBytes(QStringLiteral("profile")).size(), profile.size() + 28);
    EXPECT_EQ(loadSealed(QStringLiteral("profile")), profile);
    EXPECT_EQ(keychain.read(kKeyAccount).value, key.value); // one key for every entry

    EXPECT_EQ(modeOf(sealedStoreDirectory()), 0700u);
    EXPECT_EQ(modeOf(sealedEntryPath(QStringLiteral("profile"))), 0600u);
}

TEST_F(SealedStoreTest, ChangedOrShortFilesOpenToNothing)
{
    ASSERT_TRUE(saveSealed("secret", QStringLiteral("profile")).saved);
    const QByteArray good = fileBytes(QStringLiteral("profile"));
    // "secret" seals to 12 + 6 + 16 = 34 bytes. The positions are the first and last nonce byte,
    // the first ciphertext byte and the last tag byte (33), so a change in each part must be
    // noticed.
    for (int at : {0, 11, 12, int(good.size()) - 1}) {
        QByteArray flipped = good;
        flipped[at] = char(flipped[at] ^ 0x01);
        dir.write(QStringLiteral("Olvex Varnel/.secure/profile.bin"), flipped);
        EXPECT_FALSE(loadSealed(QStringLiteral("profile"))) << "byte " << at;
    }
    // Nonce and tag alone take 28 bytes, so 27 is one too few for even an empty plaintext.
    dir.write(QStringLiteral("Olvex Varnel/.secure/profile.bin"), good.left(27));
    EXPECT_FALSE(loadSealed(QStringLiteral("profile")));
    EXPECT_FALSE(loadSealed(QStringLiteral("missing")));
}

TEST_F(SealedStoreTest, ALoadNeverMakesAKeyAndReadsNoFolderIntoBeing)
{
    EXPECT_FALSE(loadSealed(QStringLiteral("profile")));
    EXPECT_EQ(keychain.itemCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(sealedStoreDirectory()));

    // A file left with its key gone opens to nothing, and still no key is made.
    dir.write(QStringLiteral("Olvex Varnel/.secure/profile.bin"), QByteArray(40, 'x'));
    EXPECT_FALSE(loadSealed(QStringLiteral("profile")));
    EXPECT_EQ(keychain.itemCount(), 0);
}

TEST_F(SealedStoreTest, AKeyringThatFailsOrHoldsADamagedKeySealsNothingAndKeepsTheItem)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"error", [&] { keychain.setFailing(true); }},
        {"not UTF-8", [&] { keychain.setRawItem(kKeyAccount, "\xff\xfe"); }},
        {"not base64", [&] { keychain.save(QStringLiteral("not a key"), kKeyAccount); }},
        {"base64 with a line break", [&] {
             // QByteArray::fromBase64 skips invalid characters by default, so a plain decode of
             // this text would still give 32 bytes. The item has to be refused all the same.
             keychain.save(QString::fromLatin1(crypto::randomBytes(32).toBase64()).insert(20, QLatin1Char('\n')), kKeyAccount);
         }},
        {"16 bytes", [&] { keychain.save(QString::fromLatin1(crypto::randomBytes(16).toBase64()), kKeyAccount); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keychain.setFailing(false);
        keychain.remove(kKeyAccount);
        c.arrange();
        // Read after arrange and before the save, so that the comparison below shows whether
        // saveSealed replaced the damaged item with a new key.
        const KeychainRead before = keychain.read(kKeyAccount);

        const SealedSaveResult result = saveSealed("{}", QStringLiteral("profile"));
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(result.error, QStringLiteral("The system keyring isn't available."));
        EXPECT_FALSE(QFileInfo::exists(sealedEntryPath(QStringLiteral("profile"))));
        const KeychainRead after = keychain.read(kKeyAccount);
        EXPECT_EQ(after.status, before.status);
        EXPECT_EQ(after.value, before.value);
    }
}

TEST_F(SealedStoreTest, NoKeyIsMadeWhileSealedFilesExistOrTheKeyringIsLocked)
{
    struct Case {
        const char* name;
        QString sealedFile; // left by earlier sessions, under the store's folder
        bool lockedKey;     // a key stored in a keyring whose lookup prompt is dismissed
    };
    const Case cases[] = {
        // The keyring answers "no item" while files sealed under a key exist: a new key would
        // make them unreadable for good.
        {"profile.bin without a key", QStringLiteral("profile.bin"), false},
        {"online-stations.bin without a key", QStringLiteral("online-stations.bin"), false},
        {"a copy set aside without a key", QStringLiteral("profile.bin.unreadable.20260101-000000"), false},
        // A store would go through, but the key can't be read.
        {"a key in a locked keyring", QStringLiteral("profile.bin"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied because a file from the case before would itself forbid making a
        // key, and hide whether this case's file does.
        QDir(sealedStoreDirectory()).removeRecursively();
        keychain.setLocked(false);
        keychain.remove(kKeyAccount);
        const QString key = QString::fromLatin1(crypto::randomBytes(32).toBase64());
        if (c.lockedKey)
            keychain.save(key, kKeyAccount);
        // The file is sealed under the key in every case, but only the last case stores that key;
        // in the others it is lost.
        dir.write(QStringLiteral("Olvex Varnel/.secure/") + c.sealedFile, crypto::seal("old", QByteArray::fromBase64(key.toLatin1())));
        keychain.setLocked(c.lockedKey);
        const QStringList filesBefore = storeFiles();

        // The save goes to an entry that has no file yet. In the cases without a key the refusal
        // therefore has to come from the other files in the folder, copies set aside included.
        const SealedSaveResult result = saveSealed("{}", QStringLiteral("session-artifacts"));
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(result.error, QStringLiteral("The system keyring isn't available."));
        EXPECT_EQ(storeFiles(), filesBefore);
        keychain.setLocked(false);
        EXPECT_EQ(keychain.read(kKeyAccount).value, c.lockedKey ? key : QString());
        EXPECT_EQ(keychain.itemCount(), c.lockedKey ? 1 : 0);
    }
}

TEST_F(SealedStoreTest, AnOpenTellsAMissingFileFromAKeyTheKeyringWithholds)
{
    using Status = SealedLoadResult::Status;
    ASSERT_TRUE(saveSealed("secret", QStringLiteral("profile")).saved);
    const QByteArray sealed = fileBytes(QStringLiteral("profile"));
    const QString key = keychain.read(kKeyAccount).value;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Status status;
        QString error;
    };
    const Case cases[] = {
        {"opens", [] {}, Status::Opened, {}},
        {"no file", [&] { QFile::remove(sealedEntryPath(QStringLiteral("profile"))); }, Status::Missing, {}},
        {"locked keyring", [&] { keychain.setLocked(true); }, Status::KeyUnavailable, QStringLiteral("The system keyring is locked.")},
        {"keyring failing", [&] { keychain.setFailing(true); }, Status::KeyUnavailable, QStringLiteral("The keyring is locked.")},
        {"no key item", [&] { keychain.remove(kKeyAccount); }, Status::KeyUnavailable,
         QStringLiteral("The key of Secure Mode's sealed files isn't in the system keyring.")},
        {"damaged key item", [&] { keychain.save(QStringLiteral("not a key"), kKeyAccount); }, Status::KeyUnavailable,
         QStringLiteral("The key of Secure Mode's sealed files in the system keyring is damaged.")},
        {"sealed under another key",
         [&] { keychain.save(QString::fromLatin1(crypto::randomBytes(32).toBase64()), kKeyAccount); }, Status::Unopened, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keychain.setLocked(false);
        keychain.setFailing(false);
        keychain.save(key, kKeyAccount);
        dir.write(QStringLiteral("Olvex Varnel/.secure/profile.bin"), sealed);
        // arrange runs last, on top of a restored key and file, so each case has at most one thing
        // wrong.
        c.arrange();
        const SealedLoadResult loaded = openSealed(QStringLiteral("profile"));
        EXPECT_EQ(loaded.status, c.status);
        // A reason comes only with KeyUnavailable. For Opened, Missing and Unopened the expected
        // text is empty, so a caller has to look at the status rather than at the error.
        EXPECT_EQ(loaded.error, c.error);
        EXPECT_EQ(loaded.plaintext, c.status == Status::Opened ? QByteArray("secret") : QByteArray());
    }
    keychain.setLocked(false);
    keychain.setFailing(false);
}

TEST_F(SealedStoreTest, AFileTheKeyCannotOpenIsSetAsideBeforeASaveReplacesIt)
{
    // Sealed under a key that was lost since: the stored key can't open it.
    keychain.save(QString::fromLatin1(crypto::randomBytes(32).toBase64()), kKeyAccount);
    const QByteArray orphan = crypto::seal("old history", crypto::randomBytes(32));
    dir.write(QStringLiteral("Olvex Varnel/.secure/profile.bin"), orphan);

    ASSERT_TRUE(saveSealed("new", QStringLiteral("profile")).saved);
    EXPECT_EQ(loadSealed(QStringLiteral("profile")), QByteArray("new"));
    const QStringList aside = QDir(sealedStoreDirectory()).entryList({QStringLiteral("profile.bin.unreadable.*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(sealedStoreDirectory() + QLatin1Char('/') + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The set-aside copy has to be byte for byte the old file, so it could still be opened if its
    // key came back.
    EXPECT_EQ(kept.readAll(), orphan);

    // A file the key opens is simply replaced.
    ASSERT_TRUE(saveSealed("newer", QStringLiteral("profile")).saved);
    // The two are the current profile.bin and the copy set aside by the first save. A second copy
    // would make three.
    EXPECT_EQ(storeFiles().size(), 2);
}

} // namespace
} // namespace varnel
