// The system keyring through libsecret. GLib's headers use "signals" as a name, which Qt
// defines as a keyword, so they come first and with the macro out of the way.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/KeychainStore.h"

#include <memory>

namespace varnel {

namespace {

// Items are generic passwords told apart by two attributes, as other Secret Service clients
// (secret-tool among them) store them. The schema name is not matched, so an item written by
// another tool with the same attributes is the same item.
const SecretSchema* genericPasswordSchema()
{
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

QString describe(const GError* error)
{
    if (!error || !error->message)
        return QStringLiteral("The keyring did not answer.");
    return QString::fromUtf8(error->message);
}

class SecretServiceKeychain final : public KeychainStore {
public:
    explicit SecretServiceKeychain(QString service)
        : m_service(service.toUtf8())
    {
    }

    KeychainRead read(const QString& account) const override
    {
        const QByteArray accountBytes = account.toUtf8();
        GError* rawError = nullptr;
        ValuePtr value(secret_password_lookup_binary_sync(genericPasswordSchema(), nullptr, &rawError,
            "service", m_service.constData(), "account", accountBytes.constData(), nullptr));
        const ErrorPtr error(rawError);
        if (error)
            return KeychainRead::makeError(describe(error.get()));
        if (!value)
            return unreadOrMissing(accountBytes);
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return keychainTextFromBytes(QByteArray(bytes, qsizetype(length)));
    }

    bool save(const QString& value, const QString& account) override
    {
        const QByteArray accountBytes = account.toUtf8();
        const QByteArray valueBytes = value.toUtf8();
        const QByteArray label = m_service + " (" + accountBytes + ")";
        GError* rawError = nullptr;
        // Storing under the same attributes replaces the item in place.
        const gboolean stored = secret_password_store_sync(genericPasswordSchema(), SECRET_COLLECTION_DEFAULT,
            label.constData(), valueBytes.constData(), nullptr, &rawError,
            "service", m_service.constData(), "account", accountBytes.constData(), nullptr);
        const ErrorPtr error(rawError);
        return stored && !error;
    }

    bool remove(const QString& account) override
    {
        const QByteArray accountBytes = account.toUtf8();
        GError* rawError = nullptr;
        // False without an error means there was no item, which is what was asked for.
        secret_password_clear_sync(genericPasswordSchema(), nullptr, &rawError,
            "service", m_service.constData(), "account", accountBytes.constData(), nullptr);
        const ErrorPtr error(rawError);
        return !error;
    }

private:
    // A lookup answers "nothing" without an error both when no item matches and when the
    // matching item sits in a locked collection whose unlock prompt was dismissed (or could not
    // be shown). Only a search that includes locked items tells the two apart: an item that
    // exists but gave no secret is an Error, so no caller writes a new secret over it.
    KeychainRead unreadOrMissing(const QByteArray& accountBytes) const
    {
        const SecretSchema* schema = genericPasswordSchema();
        GHashTable* attributes = secret_attributes_build(schema,
            "service", m_service.constData(), "account", accountBytes.constData(), nullptr);
        GError* rawError = nullptr;
        GList* items = secret_service_search_sync(nullptr, schema, attributes, SECRET_SEARCH_ALL, nullptr, &rawError);
        g_hash_table_unref(attributes);
        const ErrorPtr error(rawError);
        if (error)
            return KeychainRead::makeError(describe(error.get()));
        if (!items)
            return KeychainRead::makeNotFound();
        bool locked = false;
        for (GList* item = items; item; item = item->next)
            locked = locked || secret_item_get_locked(SECRET_ITEM(item->data));
        g_list_free_full(items, g_object_unref);
        return KeychainRead::makeError(locked ? QString::fromLatin1(KeychainStore::kLockedMessage)
                                              : QStringLiteral("The system keyring did not hand out the secret."));
    }

    const QByteArray m_service;
};

} // namespace

std::unique_ptr<KeychainStore> makeSecretServiceKeychain(const QString& service)
{
    return std::make_unique<SecretServiceKeychain>(service);
}

} // namespace varnel
