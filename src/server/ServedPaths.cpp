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

bool isExcluded(const QString& path, const QStringList& excluded)
{
    const QString form = excludable(path);
    return std::any_of(excluded.begin(), excluded.end(), [&](const QString& root) { return isAtOrBelow(form, root); });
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

RealRoots::RealRoots(const QStringList& servedRoots, const QStringList& excludedRoots, RootResolver resolver)
    : m_resolver(std::move(resolver))
{
    QStringList excluded;
    for (const QString& root : excludedRoots) {
        if (!root.isEmpty() && !holdsControlCharacter(root))
            excluded << root;
    }
    if (!excluded.isEmpty()) {
        const QList<std::optional<QString>> real =
            m_resolver ? m_resolver(excluded, RootLookup::here) : QList<std::optional<QString>>();
        for (qsizetype at = 0; at < excluded.size(); ++at) {
            const std::optional<QString> resolved = m_resolver ? real.value(at) : std::optional(realPath(excluded[at]));
            // Where an excluded root leads is unknown: nothing is served.
            if (!resolved) {
                m_servesNothing = true;
                return;
            }
            if (!resolved->isEmpty())
                m_excluded << excludable(*resolved);
            // An excluded folder that is not there now (an unmounted vault) stays excluded by name.
            m_excluded << excludable(excluded[at]);
        }
    }
    for (const QString& root : servedRoots) {
        const QString named = standardForm(root);
        if (!named.isEmpty() && !holdsControlCharacter(root))
            m_served.push_back(ServedRoot{named});
    }
}

void RealRoots::ask(const std::vector<std::size_t>& indices, RootLookup where) const
{
    QStringList roots;
    std::vector<std::size_t> asking;
    for (const std::size_t at : indices) {
        if (!m_served[at].asked) {
            roots << m_served[at].named;
            asking.push_back(at);
        }
    }
    if (roots.isEmpty())
        return;
    const QList<std::optional<QString>> real = m_resolver ? m_resolver(roots, where) : QList<std::optional<QString>>();
    for (std::size_t i = 0; i < asking.size(); ++i) {
        ServedRoot& root = m_served[asking[i]];
        const std::optional<QString> resolved = m_resolver ? real.value(qsizetype(i)) : std::optional(realPath(root.named));
        root.asked = true;
        root.answered = resolved.has_value();
        root.real = resolved ? standardForm(*resolved) : QString();
    }
}

bool RealRoots::isNamed(const QString& path) const
{
    const QString standard = standardForm(path);
    return std::any_of(m_served.begin(), m_served.end(),
                       [&](const ServedRoot& root) { return isAtOrBelow(standard, root.named); });
}

bool RealRoots::holds(const QString& realPathText, const QString& namedPath, Search search) const
{
    const QString path = standardForm(realPathText);
    if (m_servesNothing || path.isEmpty() || holdsControlCharacter(path) || isExcluded(path, m_excluded))
        return false;
    const auto heldByAsked = [&] {
        return std::any_of(m_served.begin(), m_served.end(), [&](const ServedRoot& root) {
            return root.asked && isAtOrBelow(path, root.real);
        });
    };
    if (heldByAsked())
        return true;
    // The roots the path is named in, then (when the search allows) every other one.
    const QString named = standardForm(namedPath);
    std::vector<std::size_t> naming;
    std::vector<std::size_t> others;
    for (std::size_t at = 0; at < m_served.size(); ++at) {
        if (m_served[at].asked)
            continue;
        (isAtOrBelow(named, m_served[at].named) ? naming : others).push_back(at);
    }
    if (!naming.empty()) {
        ask(naming, RootLookup::here);
        if (heldByAsked())
            return true;
    }
    if (search == Search::namedRoots || others.empty())
        return false;
    // Roots the path isn't named in are looked up aside: a request into one folder never waits
    // on another folder's disk beyond the resolver's bound.
    ask(others, RootLookup::aside);
    return heldByAsked();
}

std::optional<QString> RealRoots::resolve(const QString& requested, Search search) const
{
    const std::optional<Resolved> resolved = resolveBoth(requested, search);
    return resolved ? std::optional(resolved->standard) : std::nullopt;
}

std::optional<RealRoots::Resolved> RealRoots::resolveBoth(const QString& requested, Search search) const
{
    if (m_servesNothing || !requested.startsWith(u'/') || holdsControlCharacter(requested))
        return std::nullopt;
    Resolved resolved{standardForm(requested), {}};
    // A path named in a root whose disk doesn't answer is refused without a look: looking
    // would wait on that disk too.
    std::vector<std::size_t> naming;
    for (std::size_t at = 0; at < m_served.size(); ++at) {
        if (isAtOrBelow(resolved.standard, m_served[at].named))
            naming.push_back(at);
    }
    ask(naming, RootLookup::here);
    if (std::any_of(naming.begin(), naming.end(), [&](std::size_t at) { return !m_served[at].answered; }))
        return std::nullopt;
    resolved.real = realPath(resolved.standard);
    if (!admits(resolved, search))
        return std::nullopt;
    return resolved;
}

bool RealRoots::admits(const Resolved& path, Search search) const
{
    // Both the path as named and where it leads must pass: a link into the vault is refused
    // even when the link itself sits in a served folder.
    return !path.standard.isEmpty() && !holdsControlCharacter(path.standard)
        && !isExcluded(path.standard, m_excluded) && holds(path.real, path.standard, search);
}

bool RealRoots::containsRealPath(const QString& realPathText, Search search) const
{
    return holds(realPathText, realPathText, search);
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
