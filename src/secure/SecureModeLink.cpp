#include "secure/SecureModeLink.h"

#include "playback/PrivatePlayHistory.h"
#include "secure/SecureMode.h"
#include "secure/SecureVault.h"

namespace varnel {

SecureModeLink::SecureModeLink(QObject* parent)
    : QObject(parent)
{
    connect(&SecureMode::shared(), &SecureMode::isActiveChanged, this, &SecureModeLink::changed);
    connect(&SecureMode::shared(), &SecureMode::historyChanged, this, &SecureModeLink::changed);
    connect(&SecureMode::shared(), &SecureMode::changed, this, &SecureModeLink::changed);
    // The views that follow the link also show the vault's status, size and disk.
    connect(&SecureVault::shared(), &SecureVault::changed, this, &SecureModeLink::changed);
}

QList<Track> SecureModeLink::tracks() const
{
    return SecureMode::shared().tracks();
}

bool SecureModeLink::isActive() const
{
    return SecureMode::shared().isActive();
}

std::optional<QString> SecureModeLink::lastError() const
{
    return m_lastError ? m_lastError : SecureMode::shared().lastError();
}

bool SecureModeLink::isScanning() const
{
    return SecureMode::shared().isScanning();
}

void SecureModeLink::enter()
{
    SecureMode::shared().enter();
}

void SecureModeLink::exit()
{
    SecureMode::shared().exit();
}

std::vector<HistoryItem> SecureModeLink::historyItems(const QList<Track>& libraryTracks) const
{
    // The library's track wins: the first track of an id is the one shown.
    return PrivatePlayHistory::shared().items(libraryTracks + tracks());
}

void SecureModeLink::setLastError(const std::optional<QString>& error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit changed();
}

} // namespace varnel
