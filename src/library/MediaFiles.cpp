#include "library/MediaFiles.h"

#include "library/AudioDecodeTier.h"
#include "library/PathOrder.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

struct WalkState {
    std::stop_token stop;
    QSet<QString> seen;
    MediaWalk result;
};

// A tag rewrite's hidden temporary (".varnel-tag-<UUID>.<ext>") that a killed write left
// beside its file: no write has touched it for this long, as ffmpeg writes it continuously
// and the rename follows its read-back.
constexpr time_t kStaleTagTemporarySeconds = 10 * 60;

// Whether `uuid` is a UUID in its canonical form: 8-4-4-4-12 hex digits.
bool isCanonicalUuid(const QByteArray& uuid)
{
    constexpr qsizetype kUuidLength = 36;
    if (uuid.size() != kUuidLength)
        return false;
    for (qsizetype i = 0; i < uuid.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? uuid[i] != '-' : !std::isxdigit(static_cast<unsigned char>(uuid[i])))
            return false;
    }
    return true;
}

// Only a regular file named exactly as the tag editor names its temporary: the prefix, a
// canonical UUID, a dot and the extension of a media file.
bool isStaleTagTemporary(int folderFd, const char* name)
{
    static const QByteArray kPrefix = ".varnel-tag-";
    constexpr qsizetype kUuidLength = 36;
    const QByteArray text(name);
    if (!text.startsWith(kPrefix) || text.size() < kPrefix.size() + kUuidLength + 2
        || text[kPrefix.size() + kUuidLength] != '.' || !isCanonicalUuid(text.mid(kPrefix.size(), kUuidLength)))
        return false;
    const QByteArray extension = text.mid(kPrefix.size() + kUuidLength + 1);
    if (extension.contains('.') || !decode_tier::isMediaFile(QStringLiteral("file.") + QFile::decodeName(extension)))
        return false;
    struct stat info {};
    return fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
        && ::time(nullptr) - info.st_mtime >= kStaleTagTemporarySeconds;
}

// Walks one folder, open as `folderFd` (owned), appending media files below `folderPath` and
// the folders that could not be opened or listed to the end. In a folder whose own name (or
// an ancestor's) can't be read (`readablePath` false), media files are only counted.
void walk(int folderFd, const QString& folderPath, bool readablePath, WalkState& state)
{
    MediaWalk& result = state.result;
    DIR* dir = fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        if (readablePath)
            result.unreadableFolders.append(folderPath);
        return;
    }
    for (;;) {
        if (state.stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            // A listing cut short (a disk pulled out, a share gone) is not an empty folder.
            if (errno != 0 && readablePath)
                result.unreadableFolders.append(folderPath);
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.') {
            if (isStaleTagTemporary(dirfd(dir), name))
                unlinkat(dirfd(dir), name, 0); // a failure leaves it to the next walk
            continue; // hidden, and "." / ".."
        }
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_LNK;
        }
        if (type == DT_DIR) {
            const QByteArray rawName(name);
            const bool readableChild = readablePath && isReadableFileName(rawName);
            const QString childPath = readableChild ? folderPath + u'/' + QFile::decodeName(rawName) : QString();
            const int childFd = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd >= 0)
                walk(childFd, childPath, readableChild, state);
            else if (errno != ENOENT && readableChild) // gone since the listing: really not there any more
                result.unreadableFolders.append(childPath);
            continue;
        }
        if (type != DT_REG)
            continue; // links, sockets, devices
        // The extension test comes first and costs no file-system access.
        const QByteArray rawName(name);
        const QString fileName = QFile::decodeName(rawName);
        if (!decode_tier::isMediaFile(fileName))
            continue;
        if (!readablePath || !isReadableFileName(rawName)) {
            ++result.unreadableNames;
            continue;
        }
        QString path = folderPath + u'/' + fileName;
        if (state.seen.contains(path))
            continue;
        state.seen.insert(path);
        result.files.append(std::move(path));
    }
    closedir(dir);
}

QString standardised(const QString& folder)
{
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

MediaWalk walkMediaFolders(const QStringList& folders, std::stop_token stop)
{
    WalkState state{std::move(stop), {}, {}};
    MediaWalk& result = state.result;
    for (const QString& folder : folders) {
        if (result.stopped)
            break;
        const QString root = standardised(folder);
        const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            result.unreadableFolders.append(root);
            continue;
        }
        walk(fd, root == QLatin1String("/") ? QString() : root, true, state);
    }
    // Sort by the NFC form; ASCII paths (the common case) are compared without copies.
    QList<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(result.files.size());
    for (qsizetype i = 0; i < result.files.size(); ++i)
        keyed.append({path_order::composed(result.files[i]), i});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return path_order::plainCompare(a.first, b.first) < 0;
    });
    QStringList sorted;
    sorted.reserve(keyed.size());
    for (const auto& [key, index] : keyed)
        sorted.append(result.files[index]);
    result.files = std::move(sorted);
    return result;
}

bool isReadableFileName(const QByteArray& name)
{
    // Plain ASCII always survives; only names with other bytes need the round trip.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii || QFile::encodeName(QFile::decodeName(name)) == name;
}

QString unreadableNamesNotice(qsizetype count)
{
    return QStringLiteral("%1 files with names this system can't read were skipped").arg(count);
}

bool mediaFileOrder(const QString& a, const QString& b)
{
    const qsizetype slashA = a.lastIndexOf(u'/');
    const qsizetype slashB = b.lastIndexOf(u'/');
    const QStringView folderA = QStringView(a).left(std::max<qsizetype>(slashA, 0));
    const QStringView folderB = QStringView(b).left(std::max<qsizetype>(slashB, 0));
    if (folderA != folderB) {
        const int order = path_order::finderCompare(folderA, folderB);
        if (order != 0)
            return order < 0;
    }
    const int names = path_order::finderCompare(QStringView(a).mid(slashA + 1), QStringView(b).mid(slashB + 1));
    if (names != 0)
        return names < 0;
    return path_order::plainCompare(a, b) < 0;
}

} // namespace varnel
