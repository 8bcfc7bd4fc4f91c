#include "mediatools/PartFiles.h"

#include "library/SecureModeState.h"
#include "library/VaultWorkFolder.h"
#include "platform/PrivateWorkFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace varnel {
namespace {

// Part files of this process's work in progress. Main thread only.
QSet<QString>& livePaths()
{
    static QSet<QString> paths;
    return paths;
}

// What the application's quit stops (ffmpeg is killed then) leaves no part file behind.
void deleteLiveAtQuit()
{
    static bool hooked = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (hooked || !app)
        return;
    hooked = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        for (const QString& path : std::as_const(livePaths()))
            QFile::remove(path);
        livePaths().clear();
    }, Qt::DirectConnection);
}

bool isInsideAny(const QString& path, const QStringList& roots)
{
    const QString cleaned = QDir::cleanPath(path);
    for (const QString& root : roots) {
        const QString folder = QDir::cleanPath(root);
        if (folder.isEmpty())
            continue;
        if (cleaned == folder || cleaned.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Creates `path` anew, empty and the user's alone; a file at its name is replaced.
bool createPrivateFile(const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    ::unlink(native.constData());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QStringLiteral("Couldn't create “%1”: %2").arg(path, systemError());
        return false;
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

std::optional<PartFile> place(const QString& source, const QString& finalPath, const QString& partName, QString* error)
{
    const QString beside = QFileInfo(finalPath).path() + QLatin1Char('/') + partName;
    const SecureModeState& secure = SecureModeState::shared();
    if (!secure.isActive() || !isInsideAny(source, secure.roots()))
        return PartFile{beside, beside};
    // A vault file's part file stays in the vault.
    const std::optional<QString> vault = VaultWorkFolder::vaultHolding(source);
    const QString folder = vault ? VaultWorkFolder::make(*vault, {}, error) : PrivateWorkFolder::path(error);
    if (folder.isEmpty())
        return std::nullopt;
    return PartFile{folder + QLatin1Char('/') + partName, beside};
}

bool create(const PartFile& part, QString* error)
{
    // Recorded before it exists, so a crash in between still leaves it on the list.
    if (part.path != part.besideFinal)
        SecureModeState::shared().insertSessionArtifact(part.path);
    if (!createPrivateFile(part.path, error))
        return false;
    deleteLiveAtQuit();
    livePaths().insert(part.path);
    return true;
}

bool moveIntoPlace(const PartFile& part, const QString& finalPath, QString* error)
{
    QString reason;
    const int failure = renameOver(part.path, finalPath, &reason);
    bool moved = failure == 0;
    if (failure == EXDEV && part.besideFinal != part.path) {
        // The private folder lies on another file system: copy beside the finished file, then
        // replace it in one step.
        SecureModeState::shared().insertSessionArtifact(part.besideFinal);
        if (createPrivateFile(part.besideFinal, &reason)) {
            livePaths().insert(part.besideFinal);
            moved = copyInto(part.path, part.besideFinal, &reason) && renameOver(part.besideFinal, finalPath, &reason) == 0;
            if (!moved)
                QFile::remove(part.besideFinal);
            livePaths().remove(part.besideFinal);
        }
    }
    if (!moved) {
        *error = reason;
        discard(part);
        return false;
    }
    QFile::remove(part.path); // left only by the copy across file systems
    livePaths().remove(part.path);
    return true;
}

void discard(const PartFile& part)
{
    QFile::remove(part.path);
    livePaths().remove(part.path);
}

bool isLive(const QString& path)
{
    return livePaths().contains(path);
}

void sweepStale(const QStringList& folders)
{
    static const QRegularExpression kPartName(QStringLiteral("^[0-9a-f]{24}\\.(caf\\.part|mp4\\.part\\.mp4|part\\.srt)$"));
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-std::chrono::seconds(kStaleAge).count());
    for (const QString& folder : folders) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            if (!kPartName.match(entry.fileName()).hasMatch() || isLive(entry.filePath()))
                continue;
            if (entry.lastModified().toUTC() <= staleBefore)
                QFile::remove(entry.filePath());
        }
    }
}

} // namespace PartFiles
} // namespace varnel
