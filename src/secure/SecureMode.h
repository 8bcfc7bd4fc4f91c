#pragma once

#include "library/Track.h"
#include "playback/PlayHistory.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// The private mode. Main thread only.
//
// The floors below only see the mode through its seams: the flag, the session's files and the
// "mode will close" notice in SecureModeState (src/library), the private play history in
// PrivatePlayHistory (src/playback). This model owns both: it switches the flag, seals the
// private history whenever the player changes it, and closes the session in order.
//
// While the mode is on the library counts no plays, the thumbnail cache answers no thumbnail,
// the player writes none of its resume keys, bookmarks store no resume position, the history
// goes to the private history, and files made for the session (decoded copies, prepared
// videos) are listed to be deleted when it closes.
class SecureMode : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
public:
    static SecureMode& shared();

    bool isActive() const;
    // Only the Secure Mode entry and exit flow (and tests) switch the mode.
    void setActive(bool active);

    // The private folders' tracks, and the mounted vault's folder (none while no vault is
    // mounted). Set by the mode's entry and exit flow.
    const QList<Track>& tracks() const { return m_tracks; }
    void setTracks(QList<Track> tracks) { m_tracks = std::move(tracks); }
    const std::optional<QString>& vaultPath() const { return m_vaultPath; }
    void setVaultPath(std::optional<QString> path) { m_vaultPath = std::move(path); }

    // The private folders followed by the mounted vault; empty until the private folders and
    // the vault are part of the build.
    QStringList roots() const { return {}; }

    // The private play history kept in the sealed profile.
    const PlayHistory& history() const;
    // While the mode is on: records the play now in history() and seals the profile; while it
    // is off: nothing.
    void recordPlay(const QString& trackID, PlayHistoryEntry::Kind kind);
    // Seals the profile (history and private folders) into the mode's store; failures are
    // ignored. Until the sealed store is part of the build this only asks the store to write
    // (profileSaveRequested).
    void saveProfile();

    // Leaves the mode at once: announces the close with roots(), seals the profile, switches
    // the flag off, forgets the private history and deletes the session's files (one that is
    // already gone is skipped). Nothing while the mode is off.
    void exit();

signals:
    void isActiveChanged(bool active);
    void historyChanged();
    void profileSaveRequested();

private:
    SecureMode();

    QList<Track> m_tracks;
    std::optional<QString> m_vaultPath;
};

} // namespace varnel
