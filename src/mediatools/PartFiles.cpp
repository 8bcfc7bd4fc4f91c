#include "mediatools/PartFiles.h"

#include "library/SecureModeState.h"
#include "library/VaultWorkFolder.h"
#include "platform/PathIdentity.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

// A live part file: the file `create` made (device and inode, to tell it from a newer part
// file of the same name), and whether it is listed in the journal.
struct Live {
    qint64 device = -1;
    qint64 inode = -1;
    bool journaled = false;
    // Which create or move listed it: an answer from a worker finds whether its entry is still
    // the one listed (not discarded, nor replaced by a newer part file of the same name).
    quint64 ticket = 0;
};

quint64 nextTicket()
{
    static quint64 last = 0;
    return ++last;
}

// Part files of this process's work in progress. Main thread only.
QHash<QString, Live>& livePaths()
{
    static QHash<QString, Live> paths;
    return paths;
}

// Set once by the application before any part file is made; read on workers too.
PartFiles::Journal& journal()
{
    static PartFiles::Journal* held = new PartFiles::Journal();
    return *held;
}

// Deletes `path` when it is still the file `live` names (any file there when that is unknown)
// and unlists it. Worker threads: the file may lie on a disk that stopped answering.
void removeFile(const QString& path, const Live& live)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    const bool there = ::lstat(native.constData(), &status) == 0;
    // A newer part file of the same name is another run's: its entry and file stay.
    if (there && live.inode >= 0 && (qint64(status.st_dev) != live.device || qint64(status.st_ino) != live.inode))
        return;
    if (there)
        ::unlink(native.constData());
    if (live.journaled && journal().forget)
        journal().forget(path);
}

unjoined_pool::Pool* removers()
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("part-file-removal"), 2);
    return pool;
}

// Creating and moving part files: a disk that stopped answering holds one of these workers
// alone, so a few let work on other disks go on.
unjoined_pool::Pool* writers()
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("part-file-writing"), 4);
    return pool;
}

// Runs `work` on a writer and `answer` with its result on the main thread.
template <typename Result>
void offMainThread(std::function<Result()> work, std::function<void(const Result&)> answer)
{
    QCoreApplication* app = QCoreApplication::instance();
    writers()->start([work = std::move(work), answer = std::move(answer), app] {
        Result result = work();
        QMetaObject::invokeMethod(app, [answer, result] { answer(result); }, Qt::QueuedConnection);
    });
}

// Whether the live entry of `path` is still the one `ticket` listed.
bool stillListed(const QString& path, quint64 ticket)
{
    const auto found = livePaths().constFind(path);
    return found != livePaths().cend() && found->ticket == ticket;
}

// What the application's quit stops (ffmpeg is killed then) leaves no part file behind: each
// is deleted on a worker, waited for kQuitWait at most; one on a disk that doesn't answer stays
// listed in the journal for the next start.
void deleteLiveAtQuit()
{
    static bool hooked = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (hooked || !app)
        return;
    hooked = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        if (livePaths().isEmpty())
            return;
        unjoined_pool::Pool* pool = unjoined_pool::make(QStringLiteral("part-file-quit"), 4);
        for (auto it = livePaths().cbegin(); it != livePaths().cend(); ++it)
            pool->start([path = it.key(), live = it.value()] { removeFile(path, live); });
        livePaths().clear();
        pool->waitForDone(int(PartFiles::kQuitWait.count()));
        unjoined_pool::abandon(pool);
    }, Qt::DirectConnection);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Creates `path` anew, empty and the user's alone; a file at its name is replaced. `made`,
// when given, gets the new file's device and inode.
bool createPrivateFile(const QString& path, QString* error, Live* made = nullptr)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("Couldn't create “%1”: %2").arg(path, systemError());
        return false;
    }
    struct stat status {};
    if (made && ::fstat(fd, &status) == 0) {
        made->device = qint64(status.st_dev);
        made->inode = qint64(status.st_ino);
    }
    ::close(fd);
    return true;
}

bool copyInto(const QString& from, const QString& to, QString* error)
{
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = source.isOpen() ? target.errorString() : source.errorString();
        return false;
    }
    QByteArray chunk;
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            *error = target.errorString();
            return false;
        }
    }
    if (source.error() != QFileDevice::NoError) {
        *error = source.errorString();
        return false;
    }
    return target.flush();
}

// rename(2): the target is replaced in one step. The error number on failure, else 0.
int renameOver(const QString& from, const QString& to, QString* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return 0;
    const int failure = errno;
    *error = QString::fromLocal8Bit(std::strerror(failure));
    return failure;
}

} // namespace

namespace PartFiles {

std::optional<PartFile> place(const VaultWorkFolder::SecurePlaces& places, const QString& source, const QString& finalPath,
                              const QString& partName, QString* error)
{
    const QString beside = QFileInfo(finalPath).path() + QLatin1Char('/') + partName;
    // However the source is spelled: through a link into a private folder or the vault too,
    // as the copies' own folder is chosen.
    if (!places.active || !isPathInsideAny(source, places.roots()))
        return PartFile{beside, beside};
    // A vault file's part file stays in the vault.
    const std::optional<QString> vault = VaultWorkFolder::vaultHolding(places, source);
    const QString folder = vault ? VaultWorkFolder::make(places, *vault, {}, error) : PrivateWorkFolder::path(error);
    if (folder.isEmpty())
        return std::nullopt;
    return PartFile{folder + QLatin1Char('/') + partName, beside};
}

void setJournal(Journal kept)
{
    journal() = std::move(kept);
}

bool hasPartName(const QString& fileName)
{
    static const QRegularExpression kPartName(QStringLiteral("^[0-9a-f]{24}\\.(caf\\.part|mp4\\.part\\.mp4|part\\.srt)$"));
    return kPartName.match(fileName).hasMatch();
}

void create(const PartFile& part, QObject* context, std::function<void(const QString& error)> then)
{
    // Recorded before it exists, so a crash in between still leaves it on the list.
    const bool besideFinal = part.path == part.besideFinal;
    if (!besideFinal)
        SecureModeState::shared().insertSessionArtifact(part.path);
    const bool noted = livePaths().value(part.path).journaled;
    const bool journaled = besideFinal && journal().note;
    if (journaled && !noted)
        journal().note(part.path);
    // Live from now on: a discard or the quit meanwhile deletes whatever is at its name.
    const quint64 ticket = nextTicket();
    deleteLiveAtQuit();
    livePaths().insert(part.path, Live{-1, -1, journaled, ticket});
    struct Made {
        bool ok = false;
        Live live;
        QString error;
    };
    QPointer<QObject> guard(context);
    offMainThread<Made>(
        [path = part.path] {
            Made made;
            made.ok = createPrivateFile(path, &made.error, &made.live);
            return made;
        },
        [part, ticket, journaled, guard, then = std::move(then)](const Made& made) {
            const bool listed = stillListed(part.path, ticket);
            if (!made.ok) {
                if (listed) {
                    livePaths().remove(part.path);
                    if (journaled && journal().forget)
                        journal().forget(part.path);
                }
            } else if (!listed) {
                // Discarded (or made anew) while it was being created: this file is nobody's.
                Live orphan = made.live;
                orphan.journaled = journaled;
                removers()->start([path = part.path, orphan] { removeFile(path, orphan); });
            } else {
                Live& live = livePaths()[part.path];
                live.device = made.live.device;
                live.inode = made.live.inode;
                if (!guard) {
                    discard(part);
                    return;
                }
            }
            if (!guard || !then)
                return;
            if (made.ok && !listed)
                then(QStringLiteral("Couldn't create “%1”: it was discarded meanwhile.").arg(part.path));
            else
                then(made.error);
        });
}

void moveIntoPlace(const PartFile& part, const QString& finalPath, QObject* context,
                   std::function<void(const QString& error)> then)
{
    const bool besideFinal = part.besideFinal == part.path;
    // The copy beside the finished file that a move across file systems makes is private too.
    if (!besideFinal)
        SecureModeState::shared().insertSessionArtifact(part.besideFinal);
    const quint64 ticket = livePaths().value(part.path).ticket;
    struct Moved {
        bool ok = false;
        QString error;
    };
    QPointer<QObject> guard(context);
    offMainThread<Moved>(
        [part, finalPath, besideFinal] {
            Moved result;
            const int failure = renameOver(part.path, finalPath, &result.error);
            result.ok = failure == 0;
            if (failure == EXDEV && !besideFinal) {
                // The private folder lies on another file system: copy beside the finished
                // file, then replace it in one step.
                if (createPrivateFile(part.besideFinal, &result.error)) {
                    result.ok = copyInto(part.path, part.besideFinal, &result.error)
                        && renameOver(part.besideFinal, finalPath, &result.error) == 0;
                    if (!result.ok)
                        QFile::remove(part.besideFinal);
                }
            }
            if (result.ok && !besideFinal)
                QFile::remove(part.path); // left only by the copy across file systems
            return result;
        },
        [part, ticket, guard, then = std::move(then)](const Moved& moved) {
            if (stillListed(part.path, ticket)) {
                if (moved.ok) {
                    const Live live = livePaths().take(part.path);
                    if (live.journaled && journal().forget)
                        journal().forget(part.path);
                } else {
                    discard(part);
                }
            }
            if (guard && then)
                then(moved.ok ? QString() : moved.error);
        });
}

void discard(const PartFile& part, std::function<void()> then)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (part.path.isEmpty()) {
        if (then)
            QMetaObject::invokeMethod(app, std::move(then), Qt::QueuedConnection);
        return;
    }
    const Live live = livePaths().take(part.path);
    if (live.ticket != 0 && live.inode < 0) {
        // Still being created: its file, once made, is deleted by its own identity when the
        // create answers, so a newer part file of the same name is never taken by name here.
        if (then)
            QMetaObject::invokeMethod(app, std::move(then), Qt::QueuedConnection);
        return;
    }
    if (!then) {
        removers()->start([path = part.path, live] { removeFile(path, live); });
        return;
    }
    // `then` runs once: when the file is gone, or when the wait for it is over.
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    const auto runOnce = [pending] {
        if (auto call = std::exchange(*pending, {}))
            call();
    };
    removers()->start([path = part.path, live, app, runOnce] {
        removeFile(path, live);
        QMetaObject::invokeMethod(app, runOnce, Qt::QueuedConnection);
    });
    QTimer::singleShot(kQuitWait, app, runOnce);
}

bool isLive(const QString& path)
{
    return livePaths().contains(path);
}

QStringList livePartFiles()
{
    return livePaths().keys();
}

void sweepStale(const QStringList& folders, const QStringList& live)
{
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-std::chrono::seconds(kStaleAge).count());
    const auto stale = [&staleBefore](const QString& path, const struct stat& status) {
        return QFileInfo(path).lastModified().toUTC() <= staleBefore && S_ISREG(status.st_mode);
    };
    for (const QString& folder : folders) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            const QString path = entry.filePath();
            if (!hasPartName(entry.fileName()) || live.contains(path) || entry.lastModified().toUTC() > staleBefore)
                continue;
            // A run may make a new part file under this name at any moment (its create replaces
            // the old one): the file is moved aside first, and deleted only if it is the stale
            // one; a fresh one goes back under its name unless a newer one took it meanwhile.
            const QString aside = path + QStringLiteral(".swept-%1").arg(QCoreApplication::applicationPid());
            const QByteArray nativePath = QFile::encodeName(path);
            const QByteArray nativeAside = QFile::encodeName(aside);
            if (std::rename(nativePath.constData(), nativeAside.constData()) != 0)
                continue;
            struct stat status {};
            if (::lstat(nativeAside.constData(), &status) == 0 && !stale(aside, status))
                ::link(nativeAside.constData(), nativePath.constData());
            ::unlink(nativeAside.constData());
        }
    }
}

} // namespace PartFiles
} // namespace varnel
