#include "secure/SecureMode.h"

#include "library/SecureModeState.h"
#include "playback/PrivatePlayHistory.h"

#include <QFile>

namespace varnel {

SecureMode& SecureMode::shared()
{
    static SecureMode* instance = new SecureMode();
    return *instance;
}

SecureMode::SecureMode()
{
    connect(&SecureModeState::shared(), &SecureModeState::isActiveChanged, this, &SecureMode::isActiveChanged);
    PrivatePlayHistory& history = PrivatePlayHistory::shared();
    connect(&history, &PrivatePlayHistory::changed, this, &SecureMode::historyChanged);
    connect(&history, &PrivatePlayHistory::saveRequested, this, &SecureMode::saveProfile);
}

bool SecureMode::isActive() const
{
    return SecureModeState::shared().isActive();
}

void SecureMode::setActive(bool active)
{
    SecureModeState::shared().setActive(active);
}

const PlayHistory& SecureMode::history() const
{
    return PrivatePlayHistory::shared().history();
}

void SecureMode::recordPlay(const QString& trackID, PlayHistoryEntry::Kind kind)
{
    PrivatePlayHistory::shared().record(trackID, kind);
}

void SecureMode::saveProfile()
{
    emit profileSaveRequested();
}

void SecureMode::exit()
{
    SecureModeState& state = SecureModeState::shared();
    if (!state.isActive())
        return;
    state.announceWillClose(roots());
    saveProfile();
    state.setActive(false);
    PrivatePlayHistory::shared().replace({});
    for (const QString& path : state.takeSessionArtifacts())
        QFile::remove(path);
}

} // namespace varnel
