#include "platform/PathIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cstdlib>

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

} // namespace varnel
