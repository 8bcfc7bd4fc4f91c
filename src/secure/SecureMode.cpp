#include "secure/SecureMode.h"

#include <QDateTime>

namespace varnel {

SecureMode& SecureMode::shared()
{
    static SecureMode* instance = new SecureMode();
    return *instance;
}

void SecureMode::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    emit isActiveChanged(active);
}

void SecureMode::recordPlay(const QString& trackID, PlayHistoryEntry::Kind kind)
{
    if (!m_isActive)
        return;
    m_history.record(trackID, kind, QDateTime::currentDateTimeUtc());
    saveProfile();
}

std::vector<PlayHistoryItem<Track>> SecureMode::historyItems(const QList<Track>& tracks) const
{
    // The private folders' own tracks join the lookup once the mode keeps them.
    return playHistoryItems(m_history, tracks);
}

void SecureMode::saveProfile()
{
    emit historyChanged();
    emit profileSaveRequested();
}

} // namespace varnel
