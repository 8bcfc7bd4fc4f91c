#pragma once

#include "library/Track.h"
#include "playback/PlayHistory.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace varnel {

// The private mode's shared state as the rest of the player sees it. Main thread only.
//
// While `isActive()` is true the library counts no plays, the thumbnail cache answers no
// thumbnail, the player writes none of its resume keys, bookmarks store no resume position,
// the history goes to Secure Mode's sealed profile, and files made for the session (decoded
// copies, prepared videos) are listed in `sessionArtifacts()` to be deleted when it closes.
class SecureMode : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
public:
    static SecureMode& shared();

    bool isActive() const { return m_isActive; }
    // Only the Secure Mode entry and exit flow (and tests) switch the mode.
    void setActive(bool active);

    // The private folders' tracks, and the mounted vault's folder (none while no vault is
    // mounted). Set by the mode's entry and exit flow.
    const QList<Track>& tracks() const { return m_tracks; }
    void setTracks(QList<Track> tracks) { m_tracks = std::move(tracks); }
    const std::optional<QString>& vaultPath() const { return m_vaultPath; }
    void setVaultPath(std::optional<QString> path) { m_vaultPath = std::move(path); }

    const QSet<QString>& sessionArtifacts() const { return m_sessionArtifacts; }
    // Records a file made while the mode is on, so closing the mode deletes it.
    void insertSessionArtifact(const QString& path) { m_sessionArtifacts.insert(path); }

    // The private play history kept in the sealed profile. The history model changes it
    // directly while the mode is on and then calls saveProfile().
    const PlayHistory& history() const { return m_history; }
    PlayHistory& history() { return m_history; }
    // While the mode is on: records the play now in history() and saves the profile; while it
    // is off: nothing.
    void recordPlay(const QString& trackID, PlayHistoryEntry::Kind kind);
    // Seals the profile (history and private folders) into the mode's store; failures are
    // ignored. Until the sealed store is part of the build this only announces the change
    // (historyChanged) and asks the store to write (profileSaveRequested).
    void saveProfile();
    // The private history's entries with their tracks, looked up among `tracks` (the
    // library's) and then among the mode's private tracks; entries without a track are left out.
    std::vector<PlayHistoryItem<Track>> historyItems(const QList<Track>& tracks) const;

signals:
    void isActiveChanged(bool active);
    void historyChanged();
    void profileSaveRequested();

private:
    SecureMode() = default;

    bool m_isActive = false;
    QList<Track> m_tracks;
    std::optional<QString> m_vaultPath;
    QSet<QString> m_sessionArtifacts;
    PlayHistory m_history;
};

} // namespace varnel
