#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// What the floors below Secure Mode read and tell of it: whether the mode is on, the files
// made for the session (deleted when the mode closes), and the "mode will close" notice with
// the roots being closed (`varnelSecureModeWillClose`). `SecureMode` (src/secure) owns the
// mode and is the only writer of the flag and the notice; the library, the media tools and the
// player only read the flag and record artefacts, so they need nothing above this floor.
//
// Main thread only.
class SecureModeState : public QObject {
    Q_OBJECT
public:
    // The notice's name; its roots are the private folders in order, then the mounted vault.
    static constexpr const char* kWillCloseName = "varnelSecureModeWillClose";

    static SecureModeState& shared();

    bool isActive() const { return m_isActive; }
    // Secure Mode's entry and exit (and tests) only.
    void setActive(bool active);

    // The private folders and the mounted vault's folder (none while no vault is mounted).
    // Secure Mode sets them as folders are opened and the vault is attached or detached.
    const QStringList& privateFolders() const { return m_privateFolders; }
    const std::optional<QString>& vaultPath() const { return m_vaultPath; }
    void setPlaces(QStringList privateFolders, std::optional<QString> vaultPath);
    // The private folders followed by the mounted vault.
    QStringList roots() const;

    const QSet<QString>& sessionArtifacts() const { return m_sessionArtifacts; }
    // Records a file made for the session so closing the mode deletes it; ignored while the
    // mode is off (such a file belongs to nobody's session).
    void insertSessionArtifact(const QString& path);
    // Hands the recorded files to the closing mode and forgets them.
    QSet<QString> takeSessionArtifacts();

    // Secure Mode only: announces the close before anything is sealed or stopped.
    void announceWillClose(const QStringList& roots);

signals:
    void isActiveChanged(bool active);
    // `varnelSecureModeWillClose`: observers drop what lies under `roots`.
    void willClose(const QStringList& roots);
    // After insertSessionArtifact added a file (Secure Mode keeps the list sealed on disk, so a
    // start after a crash can still delete them).
    void sessionArtifactsChanged();

private:
    SecureModeState() = default;

    bool m_isActive = false;
    QStringList m_privateFolders;
    std::optional<QString> m_vaultPath;
    QSet<QString> m_sessionArtifacts;
};

} // namespace varnel
