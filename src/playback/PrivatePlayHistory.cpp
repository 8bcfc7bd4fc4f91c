/*
 * Keeps one in-memory play history for the whole process and announces its changes. Edits end in
 * changedByUser(), which also asks for a save; replace() emits changed() alone, so loading a
 * history doesn't cause it to be sealed again.
 */
#include "playback/PrivatePlayHistory.h"

#include "library/SecureModeState.h"

namespace varnel {

PrivatePlayHistory& PrivatePlayHistory::shared()
{
    // Created on first use and not deleted at exit, so late callers still get a valid object.
    static PrivatePlayHistory* instance = new PrivatePlayHistory();
    return *instance;
}

void PrivatePlayHistory::record(const QString& trackID, PlayHistoryEntry::Kind kind)
{
    if (!SecureModeState::shared().isActive())
        return;
    m_history.record(trackID, kind, QDateTime::currentDateTimeUtc());
    changedByUser();
}

void PrivatePlayHistory::updatePosition(const QString& trackID, double positionSeconds)
{
    m_history.updatePosition(trackID, positionSeconds);
    changedByUser();
}

void PrivatePlayHistory::clear()
{
    m_history.entries.clear();
    changedByUser();
}

void PrivatePlayHistory::replace(PlayHistory history)
{
    m_history = std::move(history);
    emit changed();
}

void PrivatePlayHistory::changedByUser()
{
    emit changed();
    emit saveRequested();
}

} // namespace varnel
