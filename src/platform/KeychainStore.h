#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace varnel {

// The answer of a keyring read. A caller creates a new secret only on NotFound; on Error it
// stops and shows KeychainStore::kUnavailableMessage, because writing a fresh secret over one
// that merely could not be read (a locked keyring, no keyring service) would lose whatever the
// old one protects.
struct KeychainRead {
    enum class Status { Found, NotFound, Error };

    Status status = Status::NotFound;
    QString value;        // Set only when Found.
    QString errorMessage; // Set only on Error; never holds the secret.

    bool found() const { return status == Status::Found; }
    static KeychainRead makeFound(QString text) { return {Status::Found, std::move(text), {}}; }
    static KeychainRead makeNotFound() { return {}; }
    static KeychainRead makeError(QString message) { return {Status::Error, {}, std::move(message)}; }
};

// Small secrets: UTF-8 texts kept in the system keyring under one service, one item per
// account name. Each service has a store of its own (forService): the application's secrets
// live under kService (shared()); the media server keeps its paired-device tokens under a
// service of its own (server/ServerKeychain.h). Values are never logged, written to plain files or put into
// error messages.
//
// Implementations keep no state that needs a lock of the caller: every operation may be
// called from any thread and blocks until the keyring answers.
class KeychainStore {
public:
    // The application's own service.
    static constexpr const char* kService = "com.olvexworks.olvex-varnel";

    static constexpr const char* kSecureProfileKeyAccount = "secure-profile-key";
    static constexpr const char* kSecureVaultPasswordAccount = "secure-vault-password";
    static constexpr const char* kOpenSubtitlesTokenAccount = "opensubtitles-token";
    static constexpr const char* kOpenSubtitlesApiKeyAccount = "opensubtitles-api-key";

    // What callers show when a read answers Error.
    static constexpr const char* kUnavailableMessage = "The system keyring isn't available.";
    // The Error text of a read whose item exists in a locked keyring (its unlock prompt was
    // dismissed or could not be shown).
    static constexpr const char* kLockedMessage = "The system keyring is locked.";

    virtual ~KeychainStore() = default;

    // Found with the text; NotFound when the account has no item; Error when the keyring
    // could not be asked, the item exists but is locked, or the stored bytes are not UTF-8 text.
    virtual KeychainRead read(const QString& account) const = 0;
    // Stores `value` under `account`, replacing an existing item in place (no moment without
    // an item). True when the keyring stored it.
    virtual bool save(const QString& value, const QString& account) = 0;
    // Deletes the account's item. True when the item is gone afterwards, absent items included.
    virtual bool remove(const QString& account) = 0;

    // The process-wide store of `service`: the Secret Service keyring for that service unless
    // setForService() put another in place. setForService(service, nullptr) restores the
    // system keyring; the caller keeps a store it sets alive while it is set, and sets it
    // before other threads use the store (start-up, or a test's set-up). Any thread.
    static KeychainStore& forService(const QString& service);
    static void setForService(const QString& service, KeychainStore* store);
    // The store of the application's own service, kService.
    static KeychainStore& shared();
    static void setShared(KeychainStore* store);
};

// For backends: Found with the text when `bytes` are valid UTF-8, otherwise Error (a damaged
// item is not "no item": a caller must not write a new secret over it).
KeychainRead keychainTextFromBytes(const QByteArray& bytes);

// The system keyring through the Secret Service (libsecret), for one service name.
std::unique_ptr<KeychainStore> makeSecretServiceKeychain(const QString& service = QString::fromLatin1(KeychainStore::kService));

} // namespace varnel
