#pragma once

#include "secure/VaultMoveThread.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <stop_token>
#include <sys/types.h>

namespace varnel {

class UserDefaults;

// The vault's tools and mount table; tests point them at fakes.
struct SecureVaultTools {
    QString gocryptfs = QStringLiteral("/usr/bin/gocryptfs");
    QString fusermount = QStringLiteral("/usr/bin/fusermount3");
    QString mountinfo = QStringLiteral("/proc/self/mountinfo");
};

// The vault: a gocryptfs cipher folder on a disk the user picks, whose password lives only in
// the keyring ("secure-vault-password", base64 of 32 random bytes), mounted through FUSE at
// $XDG_RUNTIME_DIR/olvex-varnel/Secure Vault while Secure Mode is on. Main thread; the tools
// run as child processes and the main thread never waits for them (except lockNow, bounded),
// nor touches the vault's files (the move thread does).
//
// A mount-point folder that holds something (an earlier fault, another program) is left as it
// is: the vault mounts at the first empty one of "Secure Vault 1", "Secure Vault 2", … beside
// it, and unlockNotice() says where those files lie.
//
// Moves into the vault run one at a time on a thread of the vault's own (VaultMove), whose open
// files no child of the program inherits (VaultMoveThread). A lock stops them and detaches once
// they have ended, so nothing holds the mount and nothing is written outside it, or after 5 s
// when one hangs on a disk that doesn't answer; an unlock empties the vault's work folder of
// the copies of moves a crash cut short, and touches nothing else.
//
// gocryptfs serves the mount in the foreground as a child of this program and is sent SIGTERM
// when the program ends, however it ends, so a crash unmounts the vault too; lockNow at the
// next start detaches a mount that outlived its program all the same.
//
// Unlocks and locks run one at a time, in the order asked: a lock asked for during an unlock
// detaches the mount that unlock makes, and an unlock asked for during a lock mounts again
// once the lock has detached.
//
// No secret is made over existing data: the password is made only when the keyring answers
// NotFound and no bundle is on the disk, and is read back before the create. A vault is
// created only while the disk's mount point (stored when the disk was chosen) is mounted, so
// an unplugged disk's empty folder never gets one.
class SecureVault : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kHostDiskKey = "varnelVaultHostDisk";
    static constexpr const char* kHostMountKey = "varnelVaultHostMount";
    static constexpr const char* kSizeKey = "varnelVaultSizeGB";
    static constexpr const char* kBundleName = ".varnel.vault.sparsebundle";
    static constexpr const char* kLegacyBundleName = "Secure Vault.sparsebundle";
    static constexpr qint64 kDefaultSizeGigabytes = 250;

    static SecureVault& shared();
    SecureVault(UserDefaults& defaults, SecureVaultTools tools, QObject* parent = nullptr);

    QString hostDisk() const { return m_hostDisk; }
    qint64 sizeGigabytes() const { return m_sizeGigabytes; }
    const std::optional<QString>& mountedPath() const { return m_mountedPath; }
    const std::optional<QString>& status() const { return m_status; }
    // What the user should know about the last unlock, when it mounted the vault: which folders
    // in the way of the mount point hold files, left there. None when none did, and after an
    // unlock that failed or found the vault mounted already.
    const std::optional<QString>& unlockNotice() const { return m_unlockNotice; }

    std::optional<QString> bundlePath() const;
    std::optional<QString> legacyBundlePath() const;
    // $XDG_RUNTIME_DIR/olvex-varnel/Secure Vault, or the same under AppPaths::privateTemp():
    // where the vault mounts unless that folder holds something.
    static QString mountPoint();

    // Stores the disk's folder and, once its path is resolved off the main thread (an unlock
    // asked meanwhile waits for that, kHostDiskBoundMs at most), the mount point holding it. A
    // mounted vault stays mounted.
    void chooseHostDisk(const QString& path);
    // Sets the size ceiling, at least 1 GB.
    void setSizeGigabytes(qint64 gigabytes);

    // Creates the vault when the disk has none, then mounts it (gocryptfs -f, ready once the
    // mount table lists the mount); every failure goes to status(). The host disk is looked at
    // and the bundle made off the main thread: a disk that doesn't answer within
    // kHostDiskBoundMs counts as not connected. `done` follows on the main thread.
    void unlock(std::function<void()> done = {});
    // Stops the moves in, empties the folder of the session's copies (on the move thread, after
    // the moves) and, once that has ended (without blocking; after 5 s at most, as at quit),
    // detaches: fusermount3 -u, then -u -z while the mount table still lists it. A move that
    // hangs on a disk that doesn't answer is left to end by itself; nothing it holds keeps the
    // detach from starting (VaultMoveThread). mountedPath clears only once the mount is gone;
    // otherwise status() holds the tool's message. Moves asked for meanwhile are refused.
    void lock(std::function<void()> done = {});
    // At quit and after a crash: stops the moves in and empties the session's copies as lock
    // does, then detaches the vault, or after a crash whatever is mounted in mountPoint()'s
    // folder, trying -u, then -u -z. Blocks for about 5 s at most: the moves get up to
    // kQuitBoundMs to end, the -u tries what is left of it, and a tool that doesn't answer is
    // let go of (-u -z after kLazyDetachBoundMs).
    void lockNow();
    // Moves a file or folder to the top of the mounted vault ("clip 2.mp4" on a clash), off the
    // main thread. `done` gets the new path, or the error text ("Stopped before … was moved."
    // when a lock or stopMoves stopped it; the items left at the source, when some stayed).
    void moveIn(const QString& path, std::function<void(std::optional<QString> newPath, QString error)> done);
    // Stops the moves in and waits for them to end: each file is then either wholly in the
    // vault or untouched where it was (a folder may be split between the two). Blocks for one
    // step of a copy, and never more than `waitMs` (5 s unless told).
    void stopMoves(int waitMs = kQuitBoundMs);

    // How long quit waits for the moves and the detach (lockNow), and lock for the moves.
    static constexpr int kQuitBoundMs = 5000;
    // How long a lazy detach (-u -z) may take at quit before it is given up.
    static constexpr int kLazyDetachBoundMs = 2000;
    // How long an unlock (and a disk's choice) waits for the host disk to answer before it
    // counts as not connected.
    static constexpr int kHostDiskBoundMs = 5000;
    // How long one fusermount3 run may take at a lock before it is given up.
    static constexpr int kDetachBoundMs = 10000;

signals:
    void changed();

private:
    using Finished = std::function<void()>;
    // Runs `operation` once the unlocks and locks asked for before it have finished; it calls
    // its Finished when it is done.
    void inTurn(std::function<void(Finished)> operation);
    void runNextInTurn();
    void startUnlock(std::function<void()> done);
    // The unlock once the disk has answered: the password, then the create when no bundle is
    // there, then the attach.
    void unlockOnDisk(const QString& bundle, bool bundleExists, std::function<void()> done);
    void create(const QString& bundle, QByteArray password, std::function<void()> done);
    void startLock(std::function<void()> done);
    // Asks the moves to stop and queues, behind them, the removal of the session's copies.
    void stopMovesAndEmpty();
    void setStatus(std::optional<QString> status);
    void fail(const QString& message, const std::function<void()>& done);
    void attach(const QString& bundle, QByteArray password, std::function<void()> done);
    void detach(const QString& mount, std::function<void()> done);
    bool isMounted(const QString& path) const;
    // Runs `work` on the move thread with the moves' stop token; what it returns then runs on the
    // main thread, followed by what waits for the moves to end.
    void onMoveThread(std::function<std::function<void()>(const std::stop_token&)> work);
    // Runs `then` once no move is running any more: at once, after the last one, or after 5 s
    // at most, as stopMoves() waits at quit.
    void afterMoves(std::function<void()> then);

    UserDefaults& m_defaults;
    SecureVaultTools m_tools;
    QString m_hostDisk;
    qint64 m_sizeGigabytes = kDefaultSizeGigabytes;
    std::optional<QString> m_mountedPath;
    std::optional<QString> m_status;
    std::optional<QString> m_unlockNotice;
    // The device of the mount at m_mountedPath; every move checks its folders against it.
    dev_t m_mountDevice = 0;
    std::deque<std::function<void(Finished)>> m_waitingTurns;
    bool m_turnRunning = false;
    // Moves (and the unlock's clean-up) started and not yet answered on the main thread.
    int m_movesRunning = 0;
    std::function<void()> m_afterMoves;
    // Each wait of afterMoves takes a new number; a time-out of an earlier wait does nothing.
    quint64 m_afterMovesWait = 0;
    // A lock has stopped the moves and waits for them or for the detach.
    bool m_locking = false;
    std::stop_source m_stopMoves;
    VaultMoveThread m_moves; // last: its end waits for the moves, which post to this object
};

} // namespace varnel
