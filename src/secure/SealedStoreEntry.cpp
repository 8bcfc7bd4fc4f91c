/*
 * Puts a hold between a session and the sealed store for one named entry: open() sets or clears it
 * from the load's status, and save() refuses before reaching the store while it is set.
 */
#include "secure/SealedStoreEntry.h"

namespace varnel {

SealedStoreEntry::SealedStoreEntry(QString name)
    : m_name(std::move(name))
{
}

SealedLoadResult SealedStoreEntry::open()
{
    SealedLoadResult loaded = openSealed(m_name);
    m_held = loaded.status == SealedLoadResult::Status::KeyUnavailable;
    return loaded;
}

SealedSaveResult SealedStoreEntry::save(const QByteArray& plaintext)
{
    if (m_held)
        return {false, QStringLiteral("%1 didn't open in this session, so it is left as it is.").arg(sealedEntryPath(m_name))};
    return saveSealed(plaintext, m_name);
}

} // namespace varnel
