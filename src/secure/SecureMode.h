#pragma once

#include "library/Track.h"
#include "platform/ProcessLock.h"
#include "playback/PlayHistory.h"
#include "secure/SealedStoreEntry.h"
#include "secure/SecureModeWiring.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace varnel {


// The private mode and its private world: sealed history and folders, the tracks found under
// the private folders and the mounted vault. Main thread only.
//
// The floors below only see the mode through its seams: the flag, the session's files and the
// "mode will close" notice in SecureModeState (src/library), the private play history in
// PrivatePlayHistory (src/playback). This model owns both: it switches the flag, seals the
// private history whenever the player changes it, and closes the session in order. What it
// calls of the other subsystems goes through SecureModeWiring.
//
// While the mode is on the library counts no plays, the thumbnail cache answers no thumbnail,
// the player writes none of its resume keys, bookmarks store no resume position, the history
// goes to the private history, and files made for the session (decoded copies, prepared
// videos) are listed to be deleted when it closes (and kept sealed as "session-artifacts"
// while the mode is on, so a start after a crash deletes them too; a clean end removes the list).
//
// A session holds a lock file in the data folder (the list's) and one in the vault's mount
// folder, shared, from entering until leaving has detached the vault: a start of any process of
// the program (a command-line mode beside the window among them) recovers only what no live
// session holds.
class SecureMode : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive NOTIFY isActiveChanged)
public:
    static constexpr const char* kEnterReason = "enter Secure Mode";
    // How long a leave waits for the paths of what plays and what is queued to be resolved (a
    // disk that doesn't answer); what hasn't answered counts as the vault's.
    static constexpr int kLeaveLookupBoundMs = 2000;

    static SecureMode& shared();

    void setWiring(SecureModeWiring wiring) { m_wiring = std::move(wiring); }

    bool isActive() const;
    // Only the entry and exit flow (and tests) switch the mode.
    void setActive(bool active);

    // The private folders' and the vault's tracks, built by rescan().
    const QList<Track>& tracks() const { return m_tracks; }
    void setTracks(QList<Track> tracks);
    // The private folders (absolute paths, in the order they were added).
    const QStringList& folders() const { return m_folders; }
    // The mounted vault's folder; none while no vault is mounted.
    const std::optional<QString>& vaultPath() const { return m_vaultPath; }
    void setVaultPath(std::optional<QString> path);
    bool isScanning() const { return m_runningScans > 0; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> error);

    // The private folders in order, then the mounted vault.
    QStringList roots() const;

    // Asks for the account password and turns the mode on: runs the entry plan, loads the
    // profile and the private stations, unlocks the vault, rescans. Nothing while on or while
    // an entry runs. An entry overtaken by exit() (or a newer entry) locks the vault it
    // unlocked and stops there.
    void enter();
    // Leaves the mode: announces the close with roots(), seals the profile, stops vault
    // playback and takes the vault's files out of the music queue and its saved state, switches
    // off, forgets the private world, reloads the ordinary stations, deletes the session's
    // files (the vault's lock empties the vault's work folder), empties the thumbnails, closes a
    // private document, then stops conversions under the roots and locks the vault. Nothing
    // on this thread touches a disk, which may not answer: which of what plays and is queued
    // the vault holds is asked off it (vault_held_paths), and the steps from stopping the vault's
    // playback on follow its answer, within kLeaveLookupBoundMs (at once when no path needs the
    // disk). Nothing while off or while a leave waits for that answer.
    void exit();
    // The leaving steps that need no user, for a quit while the mode is on: stops the rescans,
    // seals the profile, stops vault playback (told by its path's spelling: quit reads no disk;
    // a link into the vault only makes the detach lazy) and closes a private document (so
    // nothing holds the vault), deletes the session's files, stops conversions under the roots
    // and detaches the vault before returning. A leave still waiting for its answer ends there.
    // Nothing while off.
    void prepareForQuit();
    // At start-up: deletes the files a session that crashed left listed, and detaches a vault
    // mount left behind; each only while no live session, of any process, holds its lock.
    void recoverAfterCrash();

    // The private play history kept in the sealed profile.
    const PlayHistory& history() const;
    // While the mode is on: records the play now in history() and seals the profile.
    void recordPlay(const QString& trackID, PlayHistoryEntry::Kind kind);
    // Opens the sealed profile; when it opens, its history and folders replace the current ones.
    // A profile that exists but whose key the keyring doesn't give (locked, not answering) is
    // left as it is for the session: the user is told once, and saveProfile() writes nothing.
    void loadProfile();
    // Seals the history and the folders as "profile", unless the profile is held (above). A
    // failure (keyring) sets lastError.
    void saveProfile();
    // Tells the user, once per entry, that private data sealed before couldn't be opened
    // (`reason`, the keyring's text) and is left untouched: sets lastError. The radio reports
    // its private station list here too.
    void reportUnopenedPrivateData(const QString& reason);

    // While on: appends the folders not listed yet, seals the profile and rescans.
    void addFolders(const QStringList& paths);
    // While on: removes the folder, and at once the tracks below it; seals the profile.
    void removeFolder(const QString& path);
    // While on and with roots: rebuilds tracks() from the media under the roots off the main
    // thread. Only the newest rescan publishes, and none that a leave overtook; a leave or a
    // quit also stops the walk and the tag reads after the file in hand.
    void rescan();

    // The private history's entries whose track is among `libraryTracks` (first) or tracks().
    std::vector<PlayHistoryItem<Track>> historyItems(const QList<Track>& libraryTracks) const;

signals:
    void isActiveChanged(bool active);
    void historyChanged();
    // tracks, folders, vaultPath, isScanning or lastError changed.
    void changed();
    // A rescan finished (published or not).
    void rescanFinished();

private:
    SecureMode();
    ~SecureMode() override;
    void finishEntry(std::uint64_t entry, bool succeeded, const QString& error);
    void sealSessionArtifacts();
    // Deletes the session's files, but for those in `vault`: they lie in its work folder,
    // which the vault's lock empties on a thread of its own, as the vault may not answer.
    void deleteSessionArtifacts(const std::optional<QString>& vault);
    // The leave's steps from stopping the vault's playback on, once `held` tells which of what
    // played and was queued the vault holds.
    void finishLeaving(const QStringList& closingRoots, const std::optional<QString>& closingVault, const QSet<QString>& held);
    // Stops the music or the video when it plays a file `inVault` names.
    void stopVaultPlayback(const std::function<bool(const QString&)>& inVault);
    // Takes the session's locks (shared), waiting while a start-up recovery holds them.
    void holdSessionLocks();
    // Lets go of them once the mode is off and no entry runs.
    void releaseSessionLocks();
    // Asks the running rescans to stop; later ones get a fresh stop.
    void stopRescans();

    SecureModeWiring m_wiring;
    QList<Track> m_tracks;
    QStringList m_folders;
    std::optional<QString> m_vaultPath;
    std::optional<QString> m_lastError;
    SealedStoreEntry m_profileEntry;
    // Whether this entry told the user already that private data didn't open.
    bool m_toldUnopened = false;
    // Each entry and each leave takes a new number; late answers of an older entry see it.
    std::uint64_t m_session = 0;
    bool m_entering = false;
    // A leave waits for the answer of which paths the vault holds.
    bool m_leaving = false;
    // Each rescan takes a new number; only the newest one publishes.
    std::uint64_t m_scanGeneration = 0;
    int m_runningScans = 0;
    // Shared by the running rescans; their workers read it (std::stop_token is thread-safe).
    std::stop_source m_scanStop;
    // Held from entering until the vault is detached after leaving; empty otherwise.
    std::vector<ProcessLock> m_sessionLocks;
};

} // namespace varnel
