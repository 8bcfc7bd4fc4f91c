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

void SecureMode::saveProfile()
{
    emit historyChanged();
    emit profileSaveRequested();
}

} // namespace varnel
