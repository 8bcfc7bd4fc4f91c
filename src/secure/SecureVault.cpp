#include "secure/SecureVault.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/Authenticator.h"
#include "platform/Crypto.h"
#include "platform/KeychainStore.h"
#include "platform/UnjoinedPool.h"
#include "platform/UserDefaults.h"
#include "secure/MountTable.h"
#include "secure/PrivateFolder.h"
#include "secure/VaultMove.h"
#include "secure/VaultTool.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sys/stat.h>

namespace varnel {
namespace {

const QString kVaultErrorPrefix = QStringLiteral("Vault error: ");
constexpr qint64 kBytesPerGigabyte = qint64(1) << 30;

QString keyringUnavailable()
{
    return QString::fromLatin1(KeychainStore::kUnavailableMessage);
}

QString passwordAccount()
{
    return QString::fromLatin1(KeychainStore::kSecureVaultPasswordAccount);
}

// The first folder the vault can mount at: mountPoint(), else "Secure Vault 1", "Secure Vault 2",
// … beside it, made when missing. Those passed over because something is in them go to
// `inTheWay`. Empty when the folder can't be made.
QString freeMountPoint(QStringList& inTheWay)
{
    const QString first = SecureVault::mountPoint();
    for (int count = 0;; ++count) {
        const QString candidate = count == 0 ? first : first + QLatin1Char(' ') + QString::number(count);
        const QFileInfo info(candidate);
        if (!info.exists() && !info.isSymLink())
            return QDir().mkdir(candidate) ? candidate : QString();
        if (info.isDir() && !info.isSymLink() && QDir(candidate).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            return candidate;
        inTheWay << candidate;
    }
}

QString inTheWayNotice(const QStringList& inTheWay, const QString& mount)
{
    QStringList quoted;
    for (const QString& folder : inTheWay)
        quoted << QStringLiteral("“") + folder + QStringLiteral("”");
    return QStringLiteral("Files that aren't in the Secure Vault, and aren't encrypted, were found in %1 and left there "
                          "untouched. The vault opened in “%2” instead.")
        .arg(quoted.join(QStringLiteral(", ")), mount);
}

// Looks at the vault's disk: the host disk may stop answering (a network share, a USB disk),
// and nothing may wait for these threads.
unjoined_pool::Pool* diskLookers()
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("vault-disk"), 4);
    return pool;
}

// Runs `then` on the main thread, posted to the application, which outlives every object that
// asks (those check their own guard). Any thread.
template <typename Then>
void onMainThread(Then then)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(then), Qt::QueuedConnection);
}

// Runs `work` on the disk lookers; `answered` gets its result on the main thread while
// `context` lives, or none when it hasn't answered within `boundMs` (then never anything more).
template <typename Result>
void onHostDisk(QObject* context, std::function<Result()> work, int boundMs, std::function<void(std::optional<Result>)> answered)
{
    // Main thread only: emptied by whichever comes first, the answer or the bound.
    auto once = std::make_shared<std::function<void(std::optional<Result>)>>(std::move(answered));
    const auto answer = [once](std::optional<Result> result) {
        if (*once)
            std::exchange(*once, {})(std::move(result));
    };
    diskLookers()->start([guard = QPointer<QObject>(context), work = std::move(work), answer] {
        onMainThread([guard, answer, result = work()]() mutable {
            if (guard)
                answer(std::move(result));
        });
    });
    QTimer::singleShot(boundMs, context, [answer] { answer(std::nullopt); });
}

// What the unlock finds on the host disk.
enum class HostDisk { missing, bundle, noBundle };

} // namespace

SecureVault& SecureVault::shared()
{
    static SecureVault* instance = new SecureVault(UserDefaults::shared(), SecureVaultTools{});
    return *instance;
}

SecureVault::SecureVault(UserDefaults& defaults, SecureVaultTools tools, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_tools(std::move(tools))
    , m_hostDisk(defaults.string(QString::fromLatin1(kHostDiskKey)))
    , m_sizeGigabytes(defaults.integer(QString::fromLatin1(kSizeKey), kDefaultSizeGigabytes))
{
}

std::optional<QString> SecureVault::bundlePath() const
{
    if (m_hostDisk.isEmpty())
        return std::nullopt;
    return m_hostDisk + QLatin1Char('/') + QString::fromLatin1(kBundleName);
}

std::optional<QString> SecureVault::legacyBundlePath() const
{
    if (m_hostDisk.isEmpty())
        return std::nullopt;
    return m_hostDisk + QLatin1Char('/') + QString::fromLatin1(kLegacyBundleName);
}

QString SecureVault::mountPoint()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty())
        base = AppPaths::privateTemp();
    // Cleaned: the vault's path is how its files are told apart, so it has one spelling ("/run/user/1000/"
    // gives no doubled slash).
    return QDir::cleanPath(base + QStringLiteral("/olvex-varnel/Secure Vault"));
}

void SecureVault::chooseHostDisk(const QString& path)
{
    m_hostDisk = path;
    m_defaults.setString(QString::fromLatin1(kHostDiskKey), path);
    // The disk's mount is found by resolving its path, off this thread: until it is, the
    // earlier disk's mount names no mount of this one.
    m_defaults.setString(QString::fromLatin1(kHostMountKey), QString());
    emit changed();
    // An unlock asked for meanwhile waits for it, up to the bound; a later answer is still
    // stored while the disk is the one chosen.
    inTurn([this, path](Finished finished) {
        auto turn = std::make_shared<Finished>(std::move(finished));
        const auto endTurn = [turn] {
            if (*turn)
                std::exchange(*turn, {})();
        };
        diskLookers()->start([guard = QPointer<SecureVault>(this), path, mountinfo = m_tools.mountinfo, endTurn] {
            QString mount = MountTable::mountPointHolding(path, mountinfo);
            onMainThread([guard, path, mount = std::move(mount), endTurn] {
                if (guard && guard->m_hostDisk == path)
                    guard->m_defaults.setString(QString::fromLatin1(kHostMountKey), mount);
                endTurn();
            });
        });
        QTimer::singleShot(kHostDiskBoundMs, this, endTurn);
    });
}

void SecureVault::setSizeGigabytes(qint64 gigabytes)
{
    m_sizeGigabytes = std::max<qint64>(gigabytes, 1);
    m_defaults.setInteger(QString::fromLatin1(kSizeKey), m_sizeGigabytes);
    emit changed();
}

void SecureVault::setStatus(std::optional<QString> status)
{
    m_status = std::move(status);
    emit changed();
}

void SecureVault::fail(const QString& message, const std::function<void()>& done)
{
    setStatus(message);
    if (done)
        done();
}

bool SecureVault::isMounted(const QString& path) const
{
    return MountTable::isMountPoint(path, m_tools.mountinfo);
}

void SecureVault::inTurn(std::function<void(Finished)> operation)
{
    m_waitingTurns.push_back(std::move(operation));
    if (!m_turnRunning)
        runNextInTurn();
}

void SecureVault::runNextInTurn()
{
    if (m_waitingTurns.empty()) {
        m_turnRunning = false;
        return;
    }
    m_turnRunning = true;
    std::function<void(Finished)> operation = std::move(m_waitingTurns.front());
    m_waitingTurns.pop_front();
    operation([self = QPointer<SecureVault>(this)] {
        if (self)
            self->runNextInTurn();
    });
}

void SecureVault::unlock(std::function<void()> done)
{
    inTurn([this, done = std::move(done)](Finished finished) mutable {
        startUnlock([done = std::move(done), finished = std::move(finished)] {
            if (done)
                done();
            finished();
        });
    });
}

void SecureVault::lock(std::function<void()> done)
{
    inTurn([this, done = std::move(done)](Finished finished) mutable {
        startLock([done = std::move(done), finished = std::move(finished)] {
            if (done)
                done();
            finished();
        });
    });
}

void SecureVault::startUnlock(std::function<void()> done)
{
    // The notice tells of the unlock that made it; every unlock starts without one.
    m_unlockNotice.reset();
    if (m_mountedPath) {
        if (done)
            done();
        return;
    }
    const std::optional<QString> bundle = bundlePath();
    if (!bundle)
        return fail(QStringLiteral("No disk chosen for the Secure Vault — pick one in Settings → Secure Vault."), done);
    const QString hostMissing =
        QStringLiteral("“") + QFileInfo(m_hostDisk).fileName() + QStringLiteral("” isn't connected — the Secure Vault is unavailable.");
    // The disk is looked at off this thread, as it may not answer; one that doesn't within the
    // bound counts as not connected.
    const auto look = [host = m_hostDisk, bundle = *bundle, legacy = *legacyBundlePath(),
                       hostMount = m_defaults.string(QString::fromLatin1(kHostMountKey)), mountinfo = m_tools.mountinfo] {
        if (!QFileInfo::exists(host))
            return HostDisk::missing;
        if (QFileInfo::exists(legacy) && !QFileInfo::exists(bundle))
            FileMove::moveNoReplace(legacy, bundle);
        if (QFileInfo::exists(bundle))
            return HostDisk::bundle;
        // An unplugged disk leaves its empty folder behind: no vault is made on the disk below.
        if (hostMount.isEmpty() || !MountTable::isMountPoint(hostMount, mountinfo))
            return HostDisk::missing;
        return HostDisk::noBundle;
    };
    onHostDisk<HostDisk>(this, look, kHostDiskBoundMs, [this, bundle = *bundle, hostMissing, done](std::optional<HostDisk> found) mutable {
        if (!found || *found == HostDisk::missing)
            return fail(hostMissing, done);
        unlockOnDisk(bundle, *found == HostDisk::bundle, std::move(done));
    });
}

void SecureVault::unlockOnDisk(const QString& bundle, bool bundleExists, std::function<void()> done)
{
    KeychainStore& keychain = KeychainStore::shared();
    KeychainRead read = keychain.read(passwordAccount());
    if (read.status == KeychainRead::Status::Error)
        return fail(keyringUnavailable(), done);
    if (read.status == KeychainRead::Status::NotFound) {
        if (bundleExists)
            return fail(kVaultErrorPrefix + QStringLiteral("no password for this vault in the keyring"), done);
        const QString fresh = QString::fromLatin1(crypto::randomBytes(crypto::kKeyBytes).toBase64());
        keychain.save(fresh, passwordAccount());
        read = keychain.read(passwordAccount());
        if (!read.found() || read.value != fresh)
            return fail(keyringUnavailable(), done);
    }
    QByteArray password = read.value.toUtf8();
    read.value.fill(QLatin1Char('\0'));

    if (bundleExists)
        return attach(bundle, std::move(password), std::move(done));
    setStatus(QStringLiteral("Creating the Secure Vault (%1 GB, AES-256)…").arg(m_sizeGigabytes));
    const auto make = [bundle] { return QDir().mkdir(bundle) && ::chmod(QFile::encodeName(bundle).constData(), 0700) == 0; };
    onHostDisk<bool>(this, make, kHostDiskBoundMs, [this, bundle, password, done](std::optional<bool> made) mutable {
        if (!made || !*made) {
            wipeSecret(password);
            return fail(kVaultErrorPrefix + QStringLiteral("couldn't create %1").arg(bundle), done);
        }
        create(bundle, std::move(password), std::move(done));
    });
}

void SecureVault::create(const QString& bundle, QByteArray password, std::function<void()> done)
{
    // A copy of its own: the run wipes the bytes it was given, and the attach still needs them.
    const QByteArray forCreate(password.constData(), password.size());
    VaultTool::run(m_tools.gocryptfs, {QStringLiteral("-init"), QStringLiteral("-q"), QStringLiteral("--"), bundle}, forCreate,
                   [self = QPointer<SecureVault>(this), bundle, password, done](VaultToolResult result) mutable {
                       if (!self) {
                           wipeSecret(password);
                           return;
                       }
                       if (!result.ok) {
                           wipeSecret(password);
                           // Our own new folder goes before the unlock ends, so the next unlock
                           // starts afresh and never meets it half-removed. Off this thread, as
                           // the disk may not answer, within the host disk's bound.
                           const QString message = kVaultErrorPrefix + result.message;
                           onHostDisk<bool>(
                               self, [bundle] { return QDir(bundle).removeRecursively(); }, kHostDiskBoundMs,
                               [self, message, done](std::optional<bool>) { self->fail(message, done); });
                           return;
                       }
                       self->attach(bundle, std::move(password), std::move(done));
                   });
}

void SecureVault::attach(const QString& bundle, QByteArray password, std::function<void()> done)
{
    setStatus(QStringLiteral("Unlocking the Secure Vault…"));
    QStringList inTheWay;
    const QString mount = makePrivateFolder(QFileInfo(mountPoint()).absolutePath()) ? freeMountPoint(inTheWay) : QString();
    if (mount.isEmpty()) {
        wipeSecret(password);
        return fail(kVaultErrorPrefix + QStringLiteral("couldn't create %1").arg(mountPoint()), done);
    }
    // -f: gocryptfs stays this program's child rather than a daemon, so it ends with it.
    QProcess* serving = VaultTool::startServing(m_tools.gocryptfs, {QStringLiteral("-f"), QStringLiteral("-q"), QStringLiteral("--"), bundle, mount},
                                                std::move(password), this);
    const QString program = m_tools.gocryptfs;
    if (serving->state() == QProcess::NotRunning) {
        serving->deleteLater();
        return fail(kVaultErrorPrefix + VaultTool::resultOf(*serving, program).message, done);
    }
    // The mount is ready once the mount table lists it; gocryptfs tells nothing else. Until
    // then the table is read a few times a second; the tool ending first is a failure.
    auto* ready = new QTimer(serving);
    ready->setInterval(50);
    const auto mounted = [this, ready, mount, inTheWay, done] {
        if (!isMounted(mount))
            return;
        ready->stop();
        m_mountedPath = mount;
        m_mountDevice = MountTable::deviceOf(mount, m_tools.mountinfo).value_or(0);
        if (!inTheWay.isEmpty())
            m_unlockNotice = inTheWayNotice(inTheWay, mount);
        setStatus(std::nullopt);
        onMoveThread([mount, device = m_mountDevice](const std::stop_token& stop) {
            VaultMove::removeCutShortCopies(mount, device, stop);
            return std::function<void()>();
        });
        if (done)
            done();
    };
    connect(ready, &QTimer::timeout, this, mounted);
    const auto ended = [this, serving, ready, program, done] {
        serving->deleteLater();
        if (!ready->isActive())
            return; // served until the vault was detached
        ready->stop();
        const VaultToolResult result = VaultTool::resultOf(*serving, program);
        fail(kVaultErrorPrefix + (result.ok ? QFileInfo(program).fileName() + QStringLiteral(" exit 0") : result.message), done);
    };
    connect(serving, &QProcess::finished, this, ended);
    connect(serving, &QProcess::errorOccurred, this, [ended](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            ended();
    });
    ready->start();
}

void SecureVault::startLock(std::function<void()> done)
{
    if (!m_mountedPath) {
        if (done)
            done();
        return;
    }
    // Nothing may hold the mount, or write where it was, as it goes: the moves end first.
    m_locking = true;
    stopMovesAndEmpty();
    afterMoves([this, mount = *m_mountedPath, done = std::move(done)]() mutable { detach(mount, std::move(done)); });
}

void SecureVault::stopMovesAndEmpty()
{
    m_stopMoves.request_stop();
    if (!m_mountedPath)
        return;
    // Through the vault's root on its device, so a late run after the detach touches nothing.
    onMoveThread([mount = *m_mountedPath, device = m_mountDevice](const std::stop_token&) {
        VaultMove::removeSessionCopies(mount, device);
        return std::function<void()>();
    });
}

void SecureVault::detach(const QString& mount, std::function<void()> done)
{
    const auto finish = [self = QPointer<SecureVault>(this), mount, done](const VaultToolResult& last) {
        if (!self)
            return;
        self->m_locking = false;
        self->m_stopMoves = std::stop_source();
        if (self->isMounted(mount)) {
            self->setStatus(kVaultErrorPrefix + last.message);
        } else {
            self->m_mountedPath.reset();
            self->setStatus(std::nullopt);
        }
        if (done)
            done();
    };
    VaultTool::run(
        m_tools.fusermount, {QStringLiteral("-u"), mount}, {},
        [self = QPointer<SecureVault>(this), mount, finish](VaultToolResult result) {
            if (!self || !self->isMounted(mount))
                return finish(result);
            // Something holds a file open: detach lazily, the kernel lets go when it closes.
            VaultTool::run(self->m_tools.fusermount, {QStringLiteral("-u"), QStringLiteral("-z"), mount}, {}, finish, kDetachBoundMs);
        },
        kDetachBoundMs);
}

void SecureVault::lockNow()
{
    QElapsedTimer elapsed;
    elapsed.start();
    const auto remainingMs = [&elapsed] { return int(std::max<qint64>(kQuitBoundMs - elapsed.elapsed(), 0)); };
    stopMovesAndEmpty();
    const bool movesEnded = m_moves.waitForDone(kQuitBoundMs);
    m_stopMoves = std::stop_source();
    // After a crash, whatever is mounted in the vault's own folder was left by it.
    QStringList mounts;
    if (m_mountedPath) {
        mounts << *m_mountedPath;
    } else {
        const QString folder = QFileInfo(mountPoint()).absolutePath();
        for (const QString& point : MountTable::mountPoints(m_tools.mountinfo)) {
            if (QFileInfo(point).absolutePath() == folder)
                mounts << point;
        }
    }
    std::optional<QString> failure;
    for (const QString& mount : mounts) {
        VaultToolResult last{true, {}};
        // A move that didn't end holds the vault: -u can't succeed then, and only -z is tried.
        while (movesEnded && isMounted(mount) && remainingMs() > 0) {
            last = VaultTool::runBlocking(m_tools.fusermount, {QStringLiteral("-u"), mount}, {}, std::max(remainingMs(), 1));
            if (isMounted(mount))
                QThread::msleep(std::min(200, remainingMs()));
        }
        if (isMounted(mount))
            last = VaultTool::runBlocking(m_tools.fusermount, {QStringLiteral("-u"), QStringLiteral("-z"), mount}, {}, kLazyDetachBoundMs);
        if (isMounted(mount))
            failure = kVaultErrorPrefix + last.message;
    }
    if (failure) {
        setStatus(failure);
        return;
    }
    m_mountedPath.reset();
    setStatus(std::nullopt);
}

void SecureVault::moveIn(const QString& path, std::function<void(std::optional<QString>, QString)> done)
{
    if (!m_mountedPath || m_locking)
        return done(std::nullopt, QStringLiteral("The Secure Vault isn't unlocked."));
    const QString name = QFileInfo(path).fileName();
    setStatus(QStringLiteral("Moving “") + name + QStringLiteral("” into the vault…"));
    onMoveThread([this, path, mount = *m_mountedPath, device = m_mountDevice, ceiling = m_sizeGigabytes * kBytesPerGigabyte,
                  done = std::move(done)](const std::stop_token& stop) {
        const VaultMoveResult moved = VaultMove::moveIn(path, mount, device, ceiling, stop);
        return std::function<void()>([this, moved, done] {
            setStatus(std::nullopt);
            done(moved.destination, moved.error);
        });
    });
}

void SecureVault::onMoveThread(std::function<std::function<void()>(const std::stop_token&)> work)
{
    ++m_movesRunning;
    // The thread is this object's own, and its end waits for the work: posting to `this` is safe.
    m_moves.start([this, work = std::move(work), stop = m_stopMoves.get_token()] {
        std::function<void()> then = work(stop);
        QMetaObject::invokeMethod(
            this,
            [this, then = std::move(then)] {
                --m_movesRunning;
                if (then)
                    then();
                if (m_movesRunning == 0 && m_afterMoves)
                    std::exchange(m_afterMoves, {})();
            },
            Qt::QueuedConnection);
    });
}

void SecureVault::afterMoves(std::function<void()> then)
{
    if (m_movesRunning == 0) {
        then();
        return;
    }
    m_afterMoves = std::move(then);
    // As at quit (stopMoves): a move whose read hangs (a source on a share that went away)
    // doesn't keep the vault mounted. It keeps its stopped token and removes its copy once the
    // read returns; the detach below is lazy while it holds the vault.
    QTimer::singleShot(kQuitBoundMs, this, [this, wait = ++m_afterMovesWait] {
        if (wait == m_afterMovesWait && m_afterMoves)
            std::exchange(m_afterMoves, {})();
    });
}

void SecureVault::stopMoves(int waitMs)
{
    m_stopMoves.request_stop();
    // A move ends within one step of a copy; a read that hangs (a source on a share that went
    // away) mustn't hold quit up. Such a move keeps its stopped token and removes its copy
    // once the read returns.
    m_moves.waitForDone(waitMs);
    m_stopMoves = std::stop_source();
}

} // namespace varnel
