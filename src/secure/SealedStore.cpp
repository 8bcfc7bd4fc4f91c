#include "secure/SealedStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Crypto.h"
#include "platform/KeychainStore.h"
#include "secure/PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace varnel {
namespace {

constexpr int kKeyTextLength = 44; // base64 of 32 bytes

QString keyringUnavailable()
{
    return QString::fromLatin1(KeychainStore::kUnavailableMessage);
}

// The key of a stored text, when it is exactly the canonical base64 of 32 bytes.
std::optional<QByteArray> keyFromText(const QString& text)
{
    if (text.size() != kKeyTextLength)
        return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != crypto::kKeyBytes || decoded.decoded.toBase64() != ascii)
        return std::nullopt;
    return decoded.decoded;
}

// Whether the folder holds a sealed entry, or a copy of one set aside.
bool holdsSealedFiles()
{
    return !QDir(sealedStoreDirectory())
                .entryList({QStringLiteral("*.bin"), QStringLiteral("*.bin.unreadable.*")}, QDir::Files | QDir::Hidden)
                .isEmpty();
}

// The stored key, or the keyring's answer when it gives none.
struct StoredKey {
    std::optional<QByteArray> key;
    KeychainRead::Status status = KeychainRead::Status::NotFound;
    QString error; // Why there is no key, for the user.
};

StoredKey readKey()
{
    const KeychainRead read = KeychainStore::shared().read(QString::fromLatin1(KeychainStore::kSecureProfileKeyAccount));
    StoredKey stored{std::nullopt, read.status, read.errorMessage};
    if (read.found()) {
        stored.key = keyFromText(read.value);
        if (!stored.key)
            stored.error = QStringLiteral("The key of Secure Mode's sealed files in the system keyring is damaged.");
    } else if (read.status == KeychainRead::Status::NotFound) {
        stored.error = QStringLiteral("The key of Secure Mode's sealed files isn't in the system keyring.");
    } else if (stored.error.isEmpty()) {
        stored.error = keyringUnavailable();
    }
    return stored;
}

// The key for a save: the stored one, or a new one when (and only when) none is stored and
// nothing was sealed yet: a keyring that answers "no item" while sealed files exist has lost
// or hidden the key, and a new one would make those files unreadable for good. A new key is
// used only once the keyring gives it back unchanged.
std::optional<QByteArray> keyForSaving()
{
    const StoredKey stored = readKey();
    if (stored.key)
        return stored.key;
    if (stored.status != KeychainRead::Status::NotFound || holdsSealedFiles())
        return std::nullopt;
    const QByteArray fresh = crypto::randomBytes(crypto::kKeyBytes);
    KeychainStore::shared().save(QString::fromLatin1(fresh.toBase64()), QString::fromLatin1(KeychainStore::kSecureProfileKeyAccount));
    const StoredKey readBack = readKey();
    if (!readBack.key || *readBack.key != fresh)
        return std::nullopt;
    return readBack.key;
}

// Copies a file that doesn't open under `key` to name + ".unreadable." + time, so a save never
// destroys a document sealed under a key that was lost. True when nothing needs keeping or the
// copy was made.
bool keepUnreadable(const QString& path, const QByteArray& key, QString* error)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Couldn't read %1: %2").arg(path, file.errorString());
        return false;
    }
    if (crypto::open(file.readAll(), key))
        return true;
    file.close();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".unreadable.") + stamp;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QStringLiteral(".unreadable.") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::copy(path, aside)) {
        *error = QStringLiteral("Couldn't set aside the unreadable file %1.").arg(path);
        return false;
    }
    QFile::setPermissions(aside, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace

QString sealedStoreDirectory()
{
    return AppPaths::appSupportFile(QStringLiteral(".secure"));
}

QString sealedEntryPath(const QString& name)
{
    return sealedStoreDirectory() + QLatin1Char('/') + name + QStringLiteral(".bin");
}

SealedSaveResult saveSealed(const QByteArray& plaintext, const QString& name)
{
    const auto key = keyForSaving();
    if (!key)
        return {false, keyringUnavailable()};
    const QByteArray sealed = crypto::seal(plaintext, *key);
    if (sealed.isEmpty())
        return {false, QStringLiteral("Couldn't seal %1.").arg(name)};

    const QString folder = sealedStoreDirectory();
    if (!makePrivateFolder(folder))
        return {false, QStringLiteral("Couldn't create the folder %1.").arg(folder)};
    const QString path = sealedEntryPath(name);
    QString error;
    if (!keepUnreadable(path, *key, &error))
        return {false, error};
    if (!AtomicFile::write(path, sealed, &error, 0600))
        return {false, error};
    // A file from before the store made its files private is made private now.
    ::chmod(QFile::encodeName(path).constData(), 0600);
    return {true, {}};
}

SealedLoadResult openSealed(const QString& name)
{
    QFile file(sealedEntryPath(name));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {SealedLoadResult::Status::Unopened, {}, {}};
    const QByteArray sealed = file.readAll();
    if (sealed.size() < crypto::kNonceBytes + crypto::kTagBytes)
        return {SealedLoadResult::Status::Unopened, {}, {}};
    const StoredKey stored = readKey();
    if (!stored.key)
        return {SealedLoadResult::Status::KeyUnavailable, {}, stored.error};
    std::optional<QByteArray> plaintext = crypto::open(sealed, *stored.key);
    if (!plaintext)
        return {SealedLoadResult::Status::Unopened, {}, {}};
    return {SealedLoadResult::Status::Opened, std::move(*plaintext), {}};
}

std::optional<QByteArray> loadSealed(const QString& name)
{
    SealedLoadResult loaded = openSealed(name);
    if (loaded.status != SealedLoadResult::Status::Opened)
        return std::nullopt;
    return std::move(loaded.plaintext);
}

} // namespace varnel
