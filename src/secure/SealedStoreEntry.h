#pragma once

#include "secure/SealedStore.h"

#include <QString>

namespace varnel {

// One sealed entry as a Secure Mode session uses it: opened as the session starts, saved after
// each change. An entry whose file exists but did not open because the keyring gave no key (a
// locked keyring, one that doesn't answer) is held for the session: no save writes over it, so
// a keyring that unlocks later can't get the session's empty document sealed over the real one.
// The next open() decides afresh. A file that the stored key can't open is not held: the store
// copies it aside before a save replaces it.
//
// Blocking (the keyring); one thread at a time.
class SealedStoreEntry {
public:
    explicit SealedStoreEntry(QString name);

    // Opens the entry (openSealed) and holds it when its key was unavailable.
    SealedLoadResult open();
    // Seals `plaintext` as the entry (saveSealed); while held, writes nothing and answers that.
    SealedSaveResult save(const QByteArray& plaintext);
    bool isHeld() const { return m_held; }

private:
    const QString m_name;
    bool m_held = false;
};

} // namespace varnel
