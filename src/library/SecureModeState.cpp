/*
 * Keeps the mode's flag, places and recorded files in one shared object; a signal goes out only
 * after the flag has changed or a file was added, so a slot already reads the new state.
 */
#include "library/SecureModeState.h"

namespace varnel {

SecureModeState& SecureModeState::shared()
{
    // Allocated on first use and never deleted, so code running during exit can still reach it.
    static SecureModeState* instance = new SecureModeState();
    return *instance;
}

void SecureModeState::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    emit isActiveChanged(active);
}

void SecureModeState::setPlaces(QStringList privateFolders, std::optional<QString> vaultPath)
{
    m_privateFolders = std::move(privateFolders);
    m_vaultPath = std::move(vaultPath);
}

QStringList SecureModeState::roots() const
{
    QStringList roots = m_privateFolders;
    if (m_vaultPath)
        roots.append(*m_vaultPath);
    return roots;
}

void SecureModeState::insertSessionArtifact(const QString& path)
{
    if (!m_isActive || m_sessionArtifacts.contains(path))
        return;
    m_sessionArtifacts.insert(path);
    emit sessionArtifactsChanged();
}

QSet<QString> SecureModeState::takeSessionArtifacts()
{
    // Leaves the set empty without emitting sessionArtifactsChanged; a second call returns an
    // empty set.
    return std::exchange(m_sessionArtifacts, {});
}

void SecureModeState::announceWillClose(const QStringList& roots)
{
    emit willClose(roots);
}

} // namespace varnel
