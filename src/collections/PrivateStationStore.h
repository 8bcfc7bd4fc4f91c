#pragma once

#include "collections/RadioStation.h"
#include "secure/SealedStoreEntry.h"

#include <QList>

#include <functional>
#include <optional>

namespace varnel {

// Where the radio keeps its station list while Secure Mode is on: the sealed store's entry
// "online-stations". The radio reaches it only through this seam; the application hands in
// the sealed store's side. Main thread.
class PrivateStationStore {
public:
    virtual ~PrivateStationStore() = default;
    // The private list, or nothing when there is none or it does not open.
    virtual std::optional<QList<RadioStation>> load() = 0;
    // Seals the list; failures are the store's (it reports nothing to the radio).
    virtual void save(const QList<RadioStation>& stations) = 0;
};

// The private list as Secure Mode's sealed entry "online-stations". A list that exists but
// whose key the keyring didn't give when the radio loaded it is held: the radio's saves write
// nothing over it until the next load, and `unopened` is told (with the keyring's text) so the
// user hears of it. Blocking (the keyring); main thread.
class SealedPrivateStationStore final : public PrivateStationStore {
public:
    explicit SealedPrivateStationStore(std::function<void(const QString& reason)> unopened = {});

    std::optional<QList<RadioStation>> load() override;
    void save(const QList<RadioStation>& stations) override;

private:
    SealedStoreEntry m_entry;
    std::function<void(const QString&)> m_unopened;
};

// The private list in memory, for tests.
class InMemoryPrivateStationStore final : public PrivateStationStore {
public:
    std::optional<QList<RadioStation>> load() override { return m_stations; }
    void save(const QList<RadioStation>& stations) override
    {
        m_stations = stations;
        ++m_saves;
    }

    int saves() const { return m_saves; }

private:
    std::optional<QList<RadioStation>> m_stations;
    int m_saves = 0;
};

} // namespace varnel
