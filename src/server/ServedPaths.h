#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace varnel {

// What a phone may name: only files and folders inside the watched folders, never anything
// inside an excluded root (the vault, its disk image, Secure Mode's private folders). Pure
// but for the file system lookups of realpath; any thread.
namespace served_paths {

// `path` with "." segments, repeated and trailing separators dropped and each ".." removed
// with the segment before it (never climbing above "/"). No link is resolved. Empty for an
// empty or relative path.
QString standardForm(const QString& path);

// Whether `path` lies below `root` (not equal to it), both compared in standard form, code
// unit for code unit: a name spelt with a combining accent is another name than the same one
// with a precomposed letter, as it is to the file system. Every non-empty path lies below "/".
bool isUnder(const QString& path, const QString& root);

// Whether `text` holds a control character: C0, DEL or C1 (U+0080–U+009F). No route serves,
// lists or reads a name that holds one.
bool holdsControlCharacter(QStringView text);

// Where a root is looked up: on the asking thread (a root the request is into, or an excluded
// one, without which nothing is served anyway), or aside, on threads of the resolver's own, so
// the asking thread never waits on that root's disk longer than the resolver's bound (another
// watched folder, looked at only to place where a path leads).
enum class RootLookup { here, aside };

// Where each of a list of roots really leads (realPath below: empty when it isn't there), or
// none for a root whose disk didn't answer in time; one call for the whole list.
using RootResolver = std::function<QList<std::optional<QString>>(const QStringList& roots, RootLookup where)>;

// The served and excluded roots of one moment. The excluded roots are all taken through
// realpath at once; a served root only when a path needs it: first the roots a path is named
// in, and the other roots only when where the path leads lies outside those (a link into
// another watched folder, a path spelt by where a root leads). So a request into one watched
// folder never waits on another folder's disk. Each root is resolved at most once per
// instance; an instance is made anew for each request, since a link anywhere along a root may
// change between requests and only realpath would notice. One thread at a time.
class RealRoots {
public:
    // Which served roots a check may resolve to find one holding a path: the roots the path is
    // named in (and those already resolved), or every one.
    enum class Search { namedRoots, everyRoot };

    // Each root goes through `resolver` (realPath when none is given). A served root that
    // doesn't answer is left out, and a path named in it is refused without being looked up;
    // an excluded one that doesn't answer leaves nothing served.
    RealRoots(const QStringList& servedRoots, const QStringList& excludedRoots, RootResolver resolver = {});

    // A requested path in standard form and where it really leads.
    struct Resolved {
        QString standard;
        QString real;
    };

    // resolveServedPath below, against these roots.
    std::optional<QString> resolve(const QString& requested, Search search = Search::everyRoot) const;
    // The same, with the real path beside the standard form.
    std::optional<Resolved> resolveBoth(const QString& requested, Search search = Search::everyRoot) const;
    // The rule every route applies to a path it names or lists: the real path lies inside a
    // served root, byte for byte, and neither the real nor the named path lies in an excluded
    // root (in any Unicode normal form); neither holds a control character. A listing that
    // knows where an entry leads without resolving it asks this directly.
    bool admits(const Resolved& path, Search search = Search::everyRoot) const;
    // isServedRealPath below, against these roots.
    bool containsRealPath(const QString& realPath, Search search = Search::everyRoot) const;
    // Whether a served root names `path` (it lies at or below the root as watched).
    bool isNamed(const QString& path) const;

private:
    struct ServedRoot {
        QString named;      // standard form, as watched
        bool asked = false;
        bool answered = false;
        QString real;       // standard form; empty when not there
    };
    // Resolves those of the roots at `indices` not asked yet, in one call of the resolver.
    void ask(const std::vector<std::size_t>& indices, RootLookup where) const;
    bool holds(const QString& realPath, const QString& namedPath, Search search) const;

    RootResolver m_resolver;
    mutable std::vector<ServedRoot> m_served;
    QStringList m_excluded; // real and named, in standard form and NFC
    bool m_servesNothing = false; // an excluded root didn't answer
};

// The standard form of `requested` when it may be served, else none. Both the requested path
// and the roots go through realpath first, so neither a ".." nor a symbolic link leads out of
// a served root or into an excluded one; a path that does not exist is refused, and so is one
// holding NUL or another control character. Exclusions win over any served root.
std::optional<QString> resolveServedPath(const QString& requested, const QStringList& servedRoots,
                                         const QStringList& excludedRoots);

// Whether an already resolved path (say, what /proc/self/fd shows for an opened file) lies
// inside a served root and outside every excluded one.
bool isServedRealPath(const QString& realPath, const QStringList& servedRoots, const QStringList& excludedRoots);

// realpath(3) of `path`; empty when it does not exist, can't be resolved, or leads to bytes
// that text can't hold (such a path would compare equal to another one).
QString realPath(const QString& path);
// The path an open descriptor leads to, as /proc/self/fd names it; empty when it can't be read,
// what it names was deleted, or its bytes don't survive the trip to text and back.
QString realPathOf(int descriptor);

} // namespace served_paths

// How a phone gets a file: itself (with its MIME type), converted through HLS, or not at all.
struct PlaybackPlan {
    enum class Kind { direct, converts, unsupported };
    Kind kind = Kind::unsupported;
    QString mimeType; // Set for direct.

    friend bool operator==(const PlaybackPlan&, const PlaybackPlan&) = default;
};

namespace served_paths {

// The MIME type of an extension, any case; "application/octet-stream" for the unknown.
QString mimeType(const QString& extension);
// mp4, m4v, mov and mp3, m4a, m4b, aac, wav, aif, aiff play directly; any other media
// extension converts; the rest is unsupported.
PlaybackPlan playbackPlan(const QString& extension);
// The text after the last '.' of the path's last component.
QString extensionOf(const QString& path);

} // namespace served_paths

} // namespace varnel
