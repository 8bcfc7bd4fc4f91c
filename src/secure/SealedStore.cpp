#include "secure/SealedStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Crypto.h"
#include "platform/KeychainStore.h"
#include "secure/PrivateFolder.h"

#include <QDateTime>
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

// The stored key, or nothing (with the reason in *error, when given) for NotFound, an error or
// a damaged item; notFound tells the first apart.
std::optional<QByteArray> readKey(bool* notFound = nullptr)
{
    const KeychainRead read = KeychainStore::shared().read(QString::fromLatin1(KeychainStore::kSecureProfileKeyAccount));
    if (notFound)
        *notFound = read.status == KeychainRead::Status::NotFound;
    if (!read.found())
        return std::nullopt;
    return keyFromText(read.value);
}

// The key for a save: the stored one, or a new one when (and only when) none is stored. A new
// key is used only once the keyring gives it back unchanged.
std::optional<QByteArray> keyForSaving()
{
    bool notFound = false;
    if (auto key = readKey(&notFound))
        return key;
    if (!notFound)
        return std::nullopt;
    const QByteArray fresh = crypto::randomBytes(crypto::kKeyBytes);
    KeychainStore::shared().save(QString::fromLatin1(fresh.toBase64()), QString::fromLatin1(KeychainStore::kSecureProfileKeyAccount));
    const auto stored = readKey();
    if (!stored || *stored != fresh)
        return std::nullopt;
    return stored;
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

std::optional<QByteArray> loadSealed(const QString& name)
{
    QFile file(sealedEntryPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray sealed = file.readAll();
    if (sealed.size() < crypto::kNonceBytes + crypto::kTagBytes)
        return std::nullopt;
    const auto key = readKey();
    if (!key)
        return std::nullopt;
    return crypto::open(sealed, *key);
}

} // namespace varnel
