#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnel {

// Secure Mode's few small documents on disk, sealed with AES-256-GCM under one key that lives
// only in the keyring (account "secure-profile-key", base64 text of 32 random bytes). A file
// holds nonce (12 bytes), ciphertext and tag (16 bytes): 28 bytes more than the plaintext, no
// header. Callers hand over and get back plain bytes (compact JSON of their value); the store
// knows nothing of Secure Mode's state.
//
// No secret is ever made over existing data: the key is made only when the keyring answers
// NotFound (and is read back before use); a keyring error or a damaged key item seals
// nothing. A file that the current key cannot open is copied aside before a save replaces it.
// The folder is 0700, the files 0600.
//
// Every call reads the key again; nothing is cached. Blocking (the keyring); any thread, one
// writer per entry at a time.

// The entries in use: Secure Mode's profile and the radio's private station list.
inline constexpr const char* kSealedProfileEntry = "profile";
inline constexpr const char* kSealedOnlineStationsEntry = "online-stations";
// Secure Mode's list of files to delete, kept sealed so a start after a crash can delete them.
inline constexpr const char* kSealedSessionArtifactsEntry = "session-artifacts";

// AppPaths::appSupport() + "/.secure". No side effect.
QString sealedStoreDirectory();
// The file of an entry: the folder above + "/" + name + ".bin".
QString sealedEntryPath(const QString& name);

// What a save did. error is a text for the user, set when saved is false.
struct SealedSaveResult {
    bool saved = false;
    QString error;
};

// Seals `plaintext` and replaces the entry's file with it atomically. Makes the key when the
// keyring has none. On failure the file on disk is left as it was.
SealedSaveResult saveSealed(const QByteArray& plaintext, const QString& name);
// The entry's plaintext; nothing when the file is missing or unreadable, no key is stored
// (a load never makes one), the keyring fails, or the file doesn't open under the key.
std::optional<QByteArray> loadSealed(const QString& name);

} // namespace varnel
