#include "platform/KeychainStore.h"

#include <QStringDecoder>

#include <atomic>

namespace varnel {

namespace {
std::atomic<KeychainStore*> g_override{nullptr};
}

KeychainRead keychainTextFromBytes(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return KeychainRead::makeError(QStringLiteral("The keyring item is not text."));
    return KeychainRead::makeFound(std::move(text));
}

KeychainStore& KeychainStore::shared()
{
    if (KeychainStore* store = g_override.load(std::memory_order_acquire))
        return *store;
    static const std::unique_ptr<KeychainStore> system = makeSecretServiceKeychain();
    return *system;
}

void KeychainStore::setShared(KeychainStore* store)
{
    g_override.store(store, std::memory_order_release);
}

} // namespace varnel
