#include "server/ServedPaths.h"

#include "library/AudioDecodeTier.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace varnel::served_paths {

namespace {

// Whether `path` is its own standard form: absolute, and no segment empty, "." or "..".
// Most paths are, and keep their text without the split below.
bool isStandard(QStringView path)
{
    if (!path.startsWith(u'/'))
        return false;
    if (path.size() == 1)
        return true;
    qsizetype start = 1;
    while (start <= path.size()) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0)
            end = path.size();
        const QStringView segment = path.sliced(start, end - start);
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

QString standardForm(const QString& path)
{
    if (!path.startsWith(u'/'))
        return {};
    if (isStandard(path))
        return path;
    QStringList kept;
    for (const QStringView segment : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u".")
            continue;
        if (segment == u"..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept << segment.toString();
    }
    return QStringLiteral("/") + kept.join(u'/');
}

namespace {

// An excluded root matches in every Unicode normal form: refusing the twin of a private folder
// whose name is only spelt another way costs nothing. A served root matches byte for byte, as
// the file system tells names apart.
QString excludable(const QString& path)
{
    return standardForm(path).normalized(QString::NormalizationForm_C);
}

bool liesBelow(const QString& path, const QString& root)
{
    if (root == QLatin1String("/"))
        return !path.isEmpty();
    return path.startsWith(root) && path.size() > root.size() && path[root.size()] == u'/';
}

bool isAtOrBelow(const QString& path, const QString& root)
{
    return !root.isEmpty() && (path == root || liesBelow(path, root));
}

} // namespace

bool holdsControlCharacter(QStringView text)
{
    // C0, DEL and C1 (U+0080–U+009F): none belongs in a name a phone is shown or may ask for.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return true;
    return false;
}

namespace {

std::optional<QString> resolveRoot(const RootResolver& resolver, const QString& root)
{
    return resolver ? resolver(root) : std::optional(realPath(root));
}

QStringList realServedRoots(const QStringList& roots, const RootResolver& resolver)
{
    QStringList real;
    for (const QString& root : roots) {
        if (root.isEmpty() || holdsControlCharacter(root))
            continue;
        // A root that doesn't answer is served by no request until it does.
        if (const std::optional<QString> resolved = resolveRoot(resolver, root); resolved && !resolved->isEmpty())
            real << standardForm(*resolved);
    }
    return real;
}

// False when an excluded root didn't answer: where it leads is unknown, so nothing is served.
bool realExcludedRoots(const QStringList& roots, const RootResolver& resolver, QStringList& real)
{
    for (const QString& root : roots) {
        if (root.isEmpty() || holdsControlCharacter(root))
            continue;
        const std::optional<QString> resolved = resolveRoot(resolver, root);
        if (!resolved)
            return false;
        if (!resolved->isEmpty())
            real << excludable(*resolved);
        // An excluded folder that is not there now (an unmounted vault) stays excluded by name.
        real << excludable(root);
    }
    return true;
}

bool isExcluded(const QString& path, const QStringList& excluded)
{
    const QString form = excludable(path);
    return std::any_of(excluded.begin(), excluded.end(), [&](const QString& root) { return isAtOrBelow(form, root); });
}

bool servedAmong(const QString& realPathText, const QStringList& served, const QStringList& excluded)
{
    const QString path = standardForm(realPathText);
    if (path.isEmpty() || holdsControlCharacter(path) || isExcluded(path, excluded))
        return false;
    return std::any_of(served.begin(), served.end(), [&](const QString& root) { return isAtOrBelow(path, root); });
}

// The text of a path's bytes, or empty when decoding loses them: two such paths could read
// the same while naming different files.
QString decodedExactly(const QByteArray& bytes)
{
    QString text = QFile::decodeName(bytes);
    return QFile::encodeName(text) == bytes ? text : QString();
}

} // namespace

bool isUnder(const QString& path, const QString& root)
{
    const QString base = standardForm(root);
    if (base.isEmpty())
        return false;
    return liesBelow(standardForm(path), base);
}

QString realPathOf(int descriptor)
{
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link, target, sizeof target);
    if (length <= 0 || length >= ssize_t(sizeof target) || target[0] != '/')
        return {};
    const QString text = decodedExactly(QByteArray(target, length));
    // The kernel marks what was deleted after the opening; it no longer has a path.
    if (text.endsWith(QLatin1String(" (deleted)")))
        return {};
    return text;
}

QString realPath(const QString& path)
{
    // Opening once and asking the kernel where it led costs three calls at any depth, where
    // realpath(3) reads every segment as a link.
    const QByteArray encoded = QFile::encodeName(path);
    const int descriptor = ::open(encoded.constData(), O_PATH | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    QString resolved = realPathOf(descriptor);
    ::close(descriptor);
    if (!resolved.isEmpty())
        return resolved;
    char fallback[PATH_MAX]; // no /proc here
    if (::realpath(encoded.constData(), fallback) == nullptr)
        return {};
    return decodedExactly(QByteArray(fallback));
}

RealRoots::RealRoots(const QStringList& servedRoots, const QStringList& excludedRoots, const RootResolver& resolver)
{
    if (realExcludedRoots(excludedRoots, resolver, m_excluded))
        m_served = realServedRoots(servedRoots, resolver);
}

std::optional<QString> RealRoots::resolve(const QString& requested) const
{
    const std::optional<Resolved> resolved = resolveBoth(requested);
    return resolved ? std::optional(resolved->standard) : std::nullopt;
}

std::optional<RealRoots::Resolved> RealRoots::resolveBoth(const QString& requested) const
{
    if (!requested.startsWith(u'/') || holdsControlCharacter(requested))
        return std::nullopt;
    Resolved resolved{standardForm(requested), {}};
    resolved.real = realPath(resolved.standard);
    if (!admits(resolved))
        return std::nullopt;
    return resolved;
}

bool RealRoots::admits(const Resolved& path) const
{
    // Both the path as named and where it leads must pass: a link into the vault is refused
    // even when the link itself sits in a served folder.
    return !path.standard.isEmpty() && !holdsControlCharacter(path.standard)
        && servedAmong(path.real, m_served, m_excluded) && !isExcluded(path.standard, m_excluded);
}

bool RealRoots::containsRealPath(const QString& realPathText) const
{
    return servedAmong(realPathText, m_served, m_excluded);
}

std::optional<QString> resolveServedPath(const QString& requested, const QStringList& servedRoots,
                                         const QStringList& excludedRoots)
{
    return RealRoots(servedRoots, excludedRoots).resolve(requested);
}

bool isServedRealPath(const QString& realPathText, const QStringList& servedRoots, const QStringList& excludedRoots)
{
    return RealRoots(servedRoots, excludedRoots).containsRealPath(realPathText);
}

QString mimeType(const QString& extension)
{
    const QString e = extension.toLower();
    if (e == u"mp4" || e == u"m4v")
        return QStringLiteral("video/mp4");
    if (e == u"mov")
        return QStringLiteral("video/quicktime");
    if (e == u"mp3")
        return QStringLiteral("audio/mpeg");
    if (e == u"m4a" || e == u"m4b" || e == u"aac")
        return QStringLiteral("audio/mp4");
    if (e == u"wav")
        return QStringLiteral("audio/wav");
    if (e == u"aif" || e == u"aiff")
        return QStringLiteral("audio/aiff");
    if (e == u"m3u8")
        return QStringLiteral("application/vnd.apple.mpegurl");
    if (e == u"ts")
        return QStringLiteral("video/mp2t");
    if (e == u"html")
        return QStringLiteral("text/html; charset=utf-8");
    if (e == u"json")
        return QStringLiteral("application/json; charset=utf-8");
    if (e == u"jpg" || e == u"jpeg")
        return QStringLiteral("image/jpeg");
    if (e == u"png")
        return QStringLiteral("image/png");
    return QStringLiteral("application/octet-stream");
}

PlaybackPlan playbackPlan(const QString& extension)
{
    static const QStringList direct{"mp4", "m4v", "mov", "mp3", "m4a", "m4b", "aac", "wav", "aif", "aiff"};
    const QString e = extension.toLower();
    if (direct.contains(e))
        return {PlaybackPlan::Kind::direct, mimeType(e)};
    if (decode_tier::forExtension(e) == AudioDecodeTier::unsupported)
        return {PlaybackPlan::Kind::unsupported, {}};
    return {PlaybackPlan::Kind::converts, {}};
}

QString extensionOf(const QString& path)
{
    return decode_tier::pathExtension(path).toString();
}

} // namespace varnel::served_paths
