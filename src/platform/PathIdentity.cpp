#include "platform/PathIdentity.h"

#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <sys/stat.h>

namespace varnel {
namespace {

// The text of `path` below `folder` when, both cleaned, it is the folder or lies below it.
std::optional<QString> cleanRemainder(const QString& path, const QString& folder)
{
    if (path == folder)
        return QString();
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/')) ? std::optional(path.mid(1)) : std::nullopt;
    if (path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'))
        return path.mid(folder.size() + 1);
    return std::nullopt;
}

std::optional<QString> realPath(const QString& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

QString joined(const QString& folder, const QString& rest)
{
    if (rest.isEmpty())
        return folder;
    return folder.endsWith(QLatin1Char('/')) ? folder + rest : folder + QLatin1Char('/') + rest;
}

// `clean` (cleaned, absolute) resolved as far as it exists.
QString resolvedClean(const QString& clean)
{
    QString existing = clean;
    QString rest;
    for (;;) {
        if (const std::optional<QString> real = realPath(existing))
            return joined(*real, rest);
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return clean; // not even "/" resolved
        const QString name = existing.mid(slash + 1);
        rest = rest.isEmpty() ? name : name + QLatin1Char('/') + rest;
        existing = existing.left(slash);
    }
}

// The entry `clean` names: its folders resolved, its last name as it stands.
QString resolvedEntry(const QString& clean)
{
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || clean == QLatin1String("/"))
        return clean;
    const QString folder = slash == 0 ? QStringLiteral("/") : resolvedClean(clean.left(slash));
    return joined(folder, clean.mid(slash + 1));
}

} // namespace

QString cleanAbsolutePath(const QString& path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

QString resolvedPath(const QString& path)
{
    const QString clean = cleanAbsolutePath(path);
    return clean.isEmpty() ? clean : resolvedClean(clean);
}

QString resolvedEntryPath(const QString& path)
{
    const QString clean = cleanAbsolutePath(path);
    return clean.isEmpty() ? clean : resolvedEntry(clean);
}

FolderIdentity::FolderIdentity(const QString& folder)
    : m_clean(cleanAbsolutePath(folder))
{
}

const QString& FolderIdentity::resolvedFolder(const QString& clean)
{
    auto known = m_resolvedFolders.constFind(clean);
    if (known == m_resolvedFolders.cend())
        known = m_resolvedFolders.insert(clean, clean == QLatin1String("/") ? clean : resolvedClean(clean));
    return *known;
}

std::optional<QString> FolderIdentity::pathInside(const QString& path)
{
    const QString cleanPath = cleanAbsolutePath(path);
    if (cleanPath.isEmpty() || m_clean.isEmpty())
        return std::nullopt;
    if (std::optional<QString> below = cleanRemainder(cleanPath, m_clean))
        return below;
    if (m_resolved.isEmpty())
        m_resolved = resolvedClean(m_clean);
    // The entry: the folders holding it resolved, its own name as it stands.
    const qsizetype slash = cleanPath.lastIndexOf(QLatin1Char('/'));
    const QString holder = slash == 0 ? QStringLiteral("/") : cleanPath.left(slash);
    const QString name = cleanPath.mid(slash + 1);
    const QString entry = joined(resolvedFolder(holder), name);
    if (std::optional<QString> below = cleanRemainder(entry, m_resolved))
        return below;
    // What it leads to, when its name is a link (a link elsewhere into the folder).
    struct stat info {};
    if (::lstat(QFile::encodeName(entry).constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::nullopt;
    return cleanRemainder(resolvedClean(entry), m_resolved);
}

std::optional<QString> pathInside(const QString& path, const QString& folder)
{
    return FolderIdentity(folder).pathInside(path);
}

bool isPathInside(const QString& path, const QString& folder)
{
    return pathInside(path, folder).has_value();
}

bool isPathInsideAny(const QString& path, const QStringList& folders)
{
    for (const QString& folder : folders) {
        if (isPathInside(path, folder))
            return true;
    }
    return false;
}

bool isResolvedPathInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    return cleanRemainder(QDir::cleanPath(path), QDir::cleanPath(folder)).has_value();
}

std::optional<QString> spelledPathInside(const QString& path, const QString& folder)
{
    const QString cleanPath = cleanAbsolutePath(path);
    const QString cleanFolder = cleanAbsolutePath(folder);
    if (cleanPath.isEmpty() || cleanFolder.isEmpty())
        return std::nullopt;
    return cleanRemainder(cleanPath, cleanFolder);
}

bool isSpelledInsideAny(const QString& path, const QStringList& folders)
{
    return std::any_of(folders.cbegin(), folders.cend(), [&](const QString& folder) { return spelledPathInside(path, folder).has_value(); });
}

namespace {

// Resolving may wait on a disk that doesn't answer, and a task so held keeps its thread: room
// for several such disks before the answers about the others queue behind them.
unjoined_pool::Pool* insideResolvers()
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("path-inside"), 16);
    return pool;
}

// One askPathsInside question, shared by its tasks (any thread) and its answer (main thread).
struct InsideQuestion {
    std::mutex mutex;
    QSet<QString> inside;
    // Per path still unanswered: the folders not yet answered about it.
    QHash<QString, int> pendingFolders;
    // Main thread only.
    std::function<void(QSet<QString>)> answered;

    // Once, when every path answered or the bound passed: what is inside, and what didn't
    // answer counted in.
    void finish()
    {
        if (!answered)
            return;
        QSet<QString> result;
        {
            const std::lock_guard lock(mutex);
            result = inside;
            for (auto pending = pendingFolders.cbegin(); pending != pendingFolders.cend(); ++pending)
                result.insert(pending.key());
        }
        std::exchange(answered, {})(std::move(result));
    }
};

} // namespace

void askPathsInside(const QStringList& paths, const QStringList& folders, QObject* context,
                    std::function<void(QSet<QString> inside)> answered, int boundMs)
{
    auto question = std::make_shared<InsideQuestion>();
    QHash<QString, QStringList> byHolder;
    for (const QString& path : paths) {
        if (isSpelledInsideAny(path, folders)) {
            question->inside.insert(path);
            continue;
        }
        const QString clean = cleanAbsolutePath(path);
        if (clean.isEmpty() || folders.isEmpty() || question->pendingFolders.contains(path))
            continue; // outside, or asked already
        question->pendingFolders.insert(path, int(folders.size()));
        byHolder[clean.section(QLatin1Char('/'), 0, -2)] << path;
    }
    if (question->pendingFolders.isEmpty()) {
        answered(std::move(question->inside));
        return;
    }
    // The tasks post to the application, which outlives every context; the answer checks it.
    question->answered = [guard = QPointer<QObject>(context), answered = std::move(answered)](QSet<QString> inside) {
        if (guard)
            answered(std::move(inside));
    };
    for (auto group = byHolder.cbegin(); group != byHolder.cend(); ++group) {
        for (const QString& folder : folders) {
            insideResolvers()->start([question, folder, group = group.value()] {
                FolderIdentity identity(folder);
                bool last = false;
                for (const QString& path : group) {
                    const bool holds = identity.holds(path);
                    const std::lock_guard lock(question->mutex);
                    const auto pending = question->pendingFolders.find(path);
                    if (pending == question->pendingFolders.end())
                        continue; // answered inside by another folder
                    if (holds)
                        question->inside.insert(path);
                    if (holds || --*pending == 0) {
                        question->pendingFolders.erase(pending);
                        last = question->pendingFolders.isEmpty();
                    }
                }
                if (QCoreApplication* app = QCoreApplication::instance(); last && app)
                    QMetaObject::invokeMethod(app, [question] { question->finish(); }, Qt::QueuedConnection);
            });
        }
    }
    if (boundMs >= 0)
        QTimer::singleShot(boundMs, context, [question] { question->finish(); });
}

} // namespace varnel
