#pragma once

#include "playback/PlayHistory.h"

#include <QObject>

namespace varnel {

// Secure Mode's private play history as the player's floor keeps it: while Secure Mode is on,
// the history model sends every record, position update and clear here instead of to the user
// defaults. `SecureMode` (src/secure) loads it from its sealed profile with replace() and seals
// it again on every saveRequested(); nothing here writes to disk.
//
// Main thread only.
class PrivatePlayHistory : public QObject {
    Q_OBJECT
public:
    static PrivatePlayHistory& shared();

    const PlayHistory& history() const { return m_history; }

    // While Secure Mode is on: records the play now and asks for the profile to be sealed;
    // while it is off: nothing.
    void record(const QString& trackID, PlayHistoryEntry::Kind kind);
    // Sets the entry's last position and asks for the profile to be sealed.
    void updatePosition(const QString& trackID, double positionSeconds);
    // Empties the history and asks for the profile to be sealed.
    void clear();
    // Secure Mode only: puts a history loaded from (or reset after) the sealed profile in
    // place; asks for no sealing.
    void replace(PlayHistory history);

    // The entries whose track is among `tracks`, in history order (first track of an id wins).
    template <typename TrackList>
    auto items(const TrackList& tracks) const { return playHistoryItems(m_history, tracks); }

signals:
    // After every change of history().
    void changed();
    // After every change the user made (record, position, clear): the profile must be sealed.
    void saveRequested();

private:
    PrivatePlayHistory() = default;
    void changedByUser();

    PlayHistory m_history;
};

} // namespace varnel
