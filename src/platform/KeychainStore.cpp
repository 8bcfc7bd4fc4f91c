#include "platform/KeychainStore.h"

#include <QMutex>
#include <QStringDecoder>

#include <map>

namespace varnel {

namespace {

// Per service: the system keyring's store, made at first use, and a store put in its place.
struct ServiceStores {
    std::unique_ptr<KeychainStore> system;
    KeychainStore* override = nullptr;
};

// Entries are never removed: references handed out by forService() stay valid.
QMutex g_storesMutex;
std::map<QString, ServiceStores> g_stores;

} // namespace

KeychainRead keychainTextFromBytes(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return KeychainRead::makeError(QStringLiteral("The keyring item is not text."));
    return KeychainRead::makeFound(std::move(text));
}

KeychainStore& KeychainStore::forService(const QString& service)
{
    QMutexLocker lock(&g_storesMutex);
    ServiceStores& stores = g_stores[service];
    if (stores.override)
        return *stores.override;
    // Made once per service and kept for the process, so a returned reference stays valid.
    if (!stores.system)
        stores.system = makeSecretServiceKeychain(service);
    return *stores.system;
}

void KeychainStore::setForService(const QString& service, KeychainStore* store)
{
    QMutexLocker lock(&g_storesMutex);
    g_stores[service].override = store;
}

KeychainStore& KeychainStore::shared()
{
    return forService(QString::fromLatin1(kService));
}

void KeychainStore::setShared(KeychainStore* store)
{
    setForService(QString::fromLatin1(kService), store);
}

} // namespace varnel
