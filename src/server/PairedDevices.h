#pragma once

#include <QString>

#include <set>

namespace varnel {

class KeychainStore;

// The paired devices' tokens, kept as their SHA-256 hex digests: in memory while the
// application runs and in the keyring item "paired-devices" (server/ServerKeychain.h) between
// runs, as a compact JSON array sorted by character codes. A stolen keyring item therefore
// holds no usable token.
//
// When the keyring can't be read, the stored item is never written over: pairings made in
// that run live in memory only and keyringAvailable() is false. Main thread.
class PairedDevices {
public:
    explicit PairedDevices(KeychainStore& keychain);

    // Replaces the digests with the stored ones. An item that is not a JSON array of strings
    // loads as none; a keyring error loads none and marks the keyring unavailable.
    void load();
    bool keyringAvailable() const { return m_keyringAvailable; }

    bool contains(const QString& token) const;
    int count() const { return int(m_digests.size()); }

    // Remembers the token and stores the set; false when it could not be stored (it is still
    // paired for this run).
    bool add(const QString& token);
    // Forgets every token and deletes the item; false when the keyring would not delete it.
    bool forgetAll();

    // The item's text for a set of digests.
    static QString encode(const std::set<QString>& digests);

private:
    KeychainStore& m_keychain;
    std::set<QString> m_digests;
    bool m_keyringAvailable = true;
};

} // namespace varnel
