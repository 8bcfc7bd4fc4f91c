#include "collections/PrivateStationStore.h"

namespace varnel {

SealedPrivateStationStore::SealedPrivateStationStore(std::function<void(const QString&)> unopened)
    : m_entry(QString::fromLatin1(kSealedOnlineStationsEntry))
    , m_unopened(std::move(unopened))
{
}

std::optional<QList<RadioStation>> SealedPrivateStationStore::load()
{
    const SealedLoadResult loaded = m_entry.open();
    if (loaded.status == SealedLoadResult::Status::KeyUnavailable && m_unopened)
        m_unopened(loaded.error);
    if (loaded.status != SealedLoadResult::Status::Opened)
        return std::nullopt;
    QString error;
    return decodeStations(loaded.plaintext, &error);
}

void SealedPrivateStationStore::save(const QList<RadioStation>& stations)
{
    // A held list writes nothing (the store answers so); the user was told when it didn't open.
    m_entry.save(encodeStations(stations));
}

} // namespace varnel
