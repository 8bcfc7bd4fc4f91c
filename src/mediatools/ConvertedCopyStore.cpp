/*
 * Names the converted copies of videos, chooses the folders that hold them and swaps a finished
 * copy for its original. volumeRoot() finds the source's disk, volumeDirectory() turns that into a
 * folder, and candidateDirectories() adds the app support and legacy folders; searching, measuring
 * and emptying the store all walk that list. Names are computed afresh from the source's path and
 * modification time, so an edited or moved source no longer matches its earlier copy. The only
 * shared state is the replaceable volume lookup, guarded by a mutex.
 */
#include "mediatools/ConvertedCopyStore.h"

#include "mediatools/CacheKey.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

QMutex g_lookupMutex;
ConvertedCopyStore::VolumeRootLookup g_lookup;

// Finds the mount point by comparing device numbers: for /media/disk/films/a.mkv the climb stops
// at /media/disk when /media reports another device. A path that can't be read has no answer.
std::optional<QString> mountPointOf(const QString& path)
{
    struct stat info {};
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (::stat(QFile::encodeName(current).constData(), &info) != 0)
        return std::nullopt;
    const dev_t device = info.st_dev;
    // Climb while the parent lies on the same device.
    while (current != QLatin1String("/")) {
        const QString parent = QFileInfo(current).path();
        struct stat parentInfo {};
        if (::stat(QFile::encodeName(parent).constData(), &parentInfo) != 0 || parentInfo.st_dev != device)
            break;
        current = parent;
    }
    return current;
}

bool isWritableFolder(const QString& path)
{
    // Creating an entry in a folder needs search permission as well as write permission.
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

QString joined(const QString& folder, const QString& name)
{
    // A volume root of "/" already ends in a slash, so a second one isn't added.
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString withExtension(const QString& path, const QString& extension)
{
    const QFileInfo info(path);
    // Only the last suffix is swapped: "a.b.mp4" becomes "a.b.srt".
    return joined(info.path(), info.completeBaseName() + QLatin1Char('.') + extension);
}

QString describe(const MoveResult& result)
{
    return result.error.isEmpty() ? QStringLiteral("The file couldn't be moved.") : result.error;
}

} // namespace

std::optional<QString> ConvertedCopyStore::volumeRoot(const QString& path)
{
    {
        QMutexLocker lock(&g_lookupMutex);
        // The replacement runs with the lock held, and the mutex isn't recursive, so it must not
        // call volumeRoot() or the setter itself.
        if (g_lookup)
            return g_lookup(path);
    }
    if (qEnvironmentVariableIsSet(kTestVolumeRootVariable)) {
        const QString root = qEnvironmentVariable(kTestVolumeRootVariable);
        if (root.isEmpty())
            return std::nullopt;
        const QString folder = standardized(root);
        const QString file = standardized(path);
        // Joining an empty name adds a trailing slash, so /mnt/ab isn't taken to lie inside
        // /mnt/a.
        if (file == folder || file.startsWith(joined(folder, QString())))
            return folder;
        return std::nullopt;
    }
    return mountPointOf(path);
}

void ConvertedCopyStore::setVolumeRootLookupForTesting(VolumeRootLookup lookup)
{
    QMutexLocker lock(&g_lookupMutex);
    g_lookup = std::move(lookup);
}

QString ConvertedCopyStore::key(const QString& source)
{
    // CacheKey uses the path text as given, so it is made absolute and cleaned first; otherwise
    // "./a.mkv" and its full path would get different keys. Symbolic links aren't resolved, so a
    // link has its own key.
    return CacheKey::forPath(standardized(source));
}

QString ConvertedCopyStore::appSupportDirectory()
{
    return AppPaths::appSupportFile(QStringLiteral("Converted"));
}

std::optional<QString> ConvertedCopyStore::legacyDirectory()
{
    return AppPaths::appSupportFile(QStringLiteral("VideoCache"));
}

QString ConvertedCopyStore::volumeDirectory(const QString& source)
{
    const auto root = volumeRoot(source);
    if (!root || !isWritableFolder(*root))
        return appSupportDirectory();
    return joined(*root, QLatin1String(kVolumeFolderName));
}

QStringList ConvertedCopyStore::candidateDirectories(const QStringList& sources)
{
    QStringList folders;
    const auto add = [&](const QString& folder) {
        // Several sources often share a volume; a repeated folder would be counted twice by
        // totalSize().
        if (!folders.contains(folder))
            folders.append(folder);
    };
    for (const QString& source : sources)
        add(volumeDirectory(source));
    add(appSupportDirectory());
    if (const auto legacy = legacyDirectory())
        add(*legacy);
    return folders;
}

std::optional<QString> ConvertedCopyStore::existingCopy(const QString& source, const QString& extension)
{
    const QString name = key(source) + QLatin1Char('.') + extension;
    // The volume folder comes first, then app support, then legacy, so the copy on the source's
    // own disk wins.
    for (const QString& folder : candidateDirectories({source})) {
        const QString candidate = joined(folder, name);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString ConvertedCopyStore::outputURL(const QString& source, const QString& extension)
{
    const QString folder = volumeDirectory(source);
    AppPaths::ensureFolder(folder);
    return joined(folder, key(source) + QLatin1Char('.') + extension);
}

// Tests names one after another: "film.mp4", "film 2.mp4" and so on. Nothing reserves the name
// returned, so it can be taken before the caller uses it.
QString ConvertedCopyStore::uniqueURL(const QString& folder, const QString& stem, const QString& extension)
{
    const QString first = joined(folder, stem + QLatin1Char('.') + extension);
    if (!QFileInfo::exists(first))
        return first;
    for (int number = 2; number <= 99; ++number) {
        const QString candidate = joined(folder, stem + QLatin1Char(' ') + QString::number(number) + QLatin1Char('.') + extension);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(6);
    return joined(folder, stem + QLatin1Char(' ') + uuid + QLatin1Char('.') + extension);
}

ConvertedCopyStore::ReplaceResult ConvertedCopyStore::replaceOriginal(const QString& original, const QString& copy)
{
    const QFileInfo originalInfo(original);
    const QString folder = originalInfo.absolutePath();
    const QString stem = originalInfo.completeBaseName();

    // The originals folder first, so that nothing has moved when it can't be made. A volume
    // root the user can't write into gives way to the original's own folder.
    const auto root = volumeRoot(original);
    const QString originalsParent = root && isWritableFolder(*root) ? *root : folder;
    const QString originalsFolder = joined(originalsParent, QLatin1String(kOriginalsFolderName));
    if (!AppPaths::ensureFolder(originalsFolder))
        return {std::nullopt, QStringLiteral("Couldn't create the folder “%1”.").arg(originalsFolder)};

    // The original is still in place here, so replacing "film.mkv" gives "film.mp4", while
    // replacing "film.mp4" gives "film 2.mp4".
    const QString target = uniqueURL(folder, stem, QStringLiteral("mp4"));
    const MoveResult copyMoved = FileMove::moveNoReplace(copy, target);
    if (!copyMoved.ok())
        return {std::nullopt, describe(copyMoved)};

    const QString storeSubtitles = withExtension(copy, QStringLiteral("srt"));
    const QString targetSubtitles = withExtension(target, QStringLiteral("srt"));
    bool subtitlesMoved = false;
    if (QFileInfo::exists(storeSubtitles)) {
        // Subtitles already standing beside the target are kept and the store's are dropped. A
        // failed subtitle move doesn't stop the replacement.
        if (QFileInfo::exists(targetSubtitles))
            QFile::remove(storeSubtitles);
        else
            subtitlesMoved = FileMove::moveNoReplace(storeSubtitles, targetSubtitles).ok();
    }

    // Originals from different folders share this one, so a second "film.mkv" is stored as "film
    // 2.mkv".
    const QString originalTarget = uniqueURL(originalsFolder, stem, originalInfo.suffix());
    const MoveResult originalMoved = FileMove::moveNoReplace(original, originalTarget);
    if (!originalMoved.ok()) {
        // Put the copy back where it was, so the library never holds both.
        FileMove::moveNoReplace(target, copy);
        // Only subtitles moved by this call go back; a file that already stood there isn't the
        // store's.
        if (subtitlesMoved)
            FileMove::moveNoReplace(targetSubtitles, storeSubtitles);
        return {std::nullopt, describe(originalMoved)};
    }
    return {target, {}};
}

qint64 ConvertedCopyStore::totalSize(const QStringList& sources)
{
    qint64 total = 0;
    for (const QString& folder : candidateDirectories(sources)) {
        const QDir dir(folder);
        // Hidden files count too, subfolders aren't entered, and a folder that doesn't exist adds
        // nothing.
        const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& entry : entries)
            total += entry.size();
    }
    return total;
}

void ConvertedCopyStore::removeAll(const QStringList& sources)
{
    // Even an empty source list clears the app support and legacy folders. Copies on a volume that
    // no listed source lies on remain.
    for (const QString& folder : candidateDirectories(sources))
        QDir(folder).removeRecursively();
}

} // namespace varnel
