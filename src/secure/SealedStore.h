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
// NotFound and the folder holds no sealed file (one would be unreadable for good under a new
// key), and it is read back before use; a keyring error (a locked keyring among them), a
// damaged key item or a missing key beside sealed files seals nothing. A file that the stored
// key cannot open is copied aside before a save replaces it. The folder is 0700, the files 0600.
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

// What a load found.
struct SealedLoadResult {
    enum class Status {
        Opened,         // plaintext holds the entry
        Missing,        // there is no file under the name
        KeyUnavailable, // the file exists, but the keyring gave no usable key (locked, not
                        // answering, no item, a damaged item); error says which
        Unopened,       // the file can't be read, is too short, or doesn't open under the key
    };

    Status status = Status::Missing;
    QByteArray plaintext;
    QString error; // For the user; set for KeyUnavailable.
};

// Seals `plaintext` and replaces the entry's file with it atomically. Makes the key when the
// keyring has none and nothing is sealed yet. On failure the file on disk is left as it was.
SealedSaveResult saveSealed(const QByteArray& plaintext, const QString& name);
// Opens the entry. A load never makes a key and never creates the folder.
SealedLoadResult openSealed(const QString& name);
// The entry's plaintext when it opened (openSealed), otherwise nothing.
std::optional<QByteArray> loadSealed(const QString& name);

} // namespace varnel
