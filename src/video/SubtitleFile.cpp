#include "video/SubtitleFile.h"

#include "library/PathOrder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace varnel::subtitle_file {
namespace {

// UTF-8, else ISO Latin-1 (which decodes any bytes).
QString decodedText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// The bytes of a regular file of at most kMaxBytes; none for anything else.
std::optional<QByteArray> readBounded(const QString& path)
{
    // Non-blocking, so a FIFO's open returns at once instead of waiting for a writer; the
    // type is checked on what was opened, not on the name.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxBytes)
        return std::nullopt;
    // What the file held when opened; anything written to it since is not read.
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        total += n;
    }
    bytes.truncate(total);
    return bytes;
}

// The file's name without its last extension, lower-cased.
QString lowerBaseName(const QString& name)
{
    return QFileInfo(name).completeBaseName().toLower();
}

} // namespace

QStringList filesBeside(const QString& videoPath)
{
    const QFileInfo video(videoPath);
    const QString base = lowerBaseName(video.fileName());
    const QDir folder = video.dir();
    QStringList names;
    // Regular files only, of a size a subtitle file has: never a device, FIFO or socket.
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = entry.fileName();
        if (entry.suffix().toLower() == QLatin1String("srt") && lowerBaseName(name).startsWith(base) && isOfferable(entry))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return path_order::plainLess(a, b); });
    QStringList files;
    files.reserve(names.size());
    for (const QString& name : names)
        files.append(folder.filePath(name));
    return files;
}

bool isOfferable(const QFileInfo& entry)
{
    return entry.isFile() && entry.size() <= kMaxBytes;
}

SubtitleCues readCues(const QString& path)
{
    const std::optional<QByteArray> bytes = readBounded(path);
    return bytes ? SubtitleCue::parse(decodedText(*bytes)) : SubtitleCues();
}

} // namespace varnel::subtitle_file
