/*
 * Keeps a set of token digests in memory and mirrors it to one keychain item as JSON text. load()
 * fills the set and decides whether add() may write; add() then rewrites the whole item from the
 * set, while contains() looks only in memory. Call load() first: before it, add() would replace
 * the stored item with the new digest alone.
 */
#include "server/PairedDevices.h"

#include "platform/Crypto.h"
#include "platform/KeychainStore.h"
#include "server/ServerKeychain.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace varnel {

namespace {

QString account()
{
    return QString::fromLatin1(server_keychain::kPairedDevicesAccount);
}

} // namespace

PairedDevices::PairedDevices(KeychainStore& keychain)
    : m_keychain(keychain)
{
}

void PairedDevices::load()
{
    m_digests.clear();
    const KeychainRead read = m_keychain.read(account());
    // Only an error blocks later writes. An item that is merely absent leaves the flag true, so
    // the first add() can create it.
    m_keyringAvailable = read.status != KeychainRead::Status::Error;
    if (!read.found())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(read.value.toUtf8());
    if (!document.isArray())
        return;
    // Built aside, so that one element that is not a string leaves the set empty rather than half
    // filled.
    std::set<QString> digests;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return;
        digests.insert(value.toString());
    }
    m_digests = std::move(digests);
}

bool PairedDevices::contains(const QString& token) const
{
    return !token.isEmpty() && m_digests.contains(crypto::sha256Hex(token.toUtf8()));
}

bool PairedDevices::add(const QString& token)
{
    m_digests.insert(crypto::sha256Hex(token.toUtf8()));
    if (!m_keyringAvailable)
        return false;
    return m_keychain.save(encode(m_digests), account());
}

bool PairedDevices::forgetAll()
{
    m_digests.clear();
    const bool removed = m_keychain.remove(account());
    // With the item deleted nothing is left to overwrite, so add() may store again even after a
    // failed load().
    if (removed)
        m_keyringAvailable = true;
    return removed;
}

QString PairedDevices::encode(const std::set<QString>& digests)
{
    QJsonArray array;
    for (const QString& digest : digests)
        array.append(digest);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace varnel
