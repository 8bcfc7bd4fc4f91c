#include "server/MediaServer.h"

#include "library/AudioDecodeTier.h"
#include "library/PathOrder.h"
#include "server/HTTPRequest.h"
#include "server/HTTPResponse.h"
#include "server/JsonWriter.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>

#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The routes for files and listings: "/file", "/api/list", "/api/roots", "/api/resume",
// "/api/continue", "/api/radio" and "/api/position". Whatever touches the file system runs on
// the file work's workers; the library, history and bookmarks are read on the main thread.
namespace varnel {

using namespace Qt::StringLiterals;

namespace {

const QString kTextPlain = QStringLiteral("text/plain");

struct FolderEntry {
    QString name;
    bool isFolder = false; // else a regular file; a link counts as what it leads to
    // A link, or an entry the file system gave no type: where it leads is known only by
    // resolving its path. Any other entry lies where it is named, inside the opened folder.
    bool needsResolving = false;
};

// The regular files and folders of an opened folder whose names don't begin with "." (hidden
// ones, "." and ".."), and whose bytes survive the trip to text and back: anything else (a
// FIFO, a device, a name that would open another file) no route would serve. Straight from
// readdir; only links and untyped entries are looked at with stat, which also decides for a
// folder that can't be searched. Takes the descriptor over.
std::vector<FolderEntry> visibleEntries(int folderDescriptor)
{
    std::vector<FolderEntry> entries;
    DIR* directory = ::fdopendir(folderDescriptor);
    if (!directory) {
        ::close(folderDescriptor);
        return entries;
    }
    while (const dirent* entry = ::readdir(directory)) {
        if (entry->d_name[0] == '.')
            continue;
        FolderEntry listed;
        listed.needsResolving = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
        if (listed.needsResolving) {
            struct stat status {};
            if (::fstatat(folderDescriptor, entry->d_name, &status, 0) != 0
                || !(S_ISDIR(status.st_mode) || S_ISREG(status.st_mode)))
                continue;
            listed.isFolder = S_ISDIR(status.st_mode);
        } else if (entry->d_type == DT_DIR) {
            listed.isFolder = true;
        } else if (entry->d_type != DT_REG) {
            continue;
        }
        const QByteArray bytes(entry->d_name);
        listed.name = QFile::decodeName(bytes);
        if (QFile::encodeName(listed.name) != bytes)
            continue;
        entries.push_back(std::move(listed));
    }
    ::closedir(directory);
    return entries;
}

QString lastComponent(const QString& path)
{
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(u'/') + 1);
}


// A descriptor that closes itself unless it was handed on.
struct OwnedDescriptor {
    int descriptor = -1;
    explicit OwnedDescriptor(int fd) : descriptor(fd) {}
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    int release() { return std::exchange(descriptor, -1); }
};

// A file of a listing or the carry-on list as a worker found it.
struct FoundFile {
    QString name;
    QString path;
    bool isVideo = false;
    PlaybackPlan plan;
    std::optional<QString> copy;
};

struct Listing {
    QString folder;
    QString parent;
    std::vector<std::pair<QString, QString>> folders; // name, path
    std::vector<FoundFile> files;
};

// The listing of `requested` against `roots`, none when it may not be listed. Worker.
std::optional<Listing> readListing(const served_paths::RealRoots& roots, const QString& requested,
                                   const std::function<std::optional<QString>(const QString&)>& convertedCopy)
{
    const std::optional<served_paths::RealRoots::Resolved> resolved = roots.resolveBoth(requested);
    if (!resolved)
        return std::nullopt;
    // The folder is opened once, by the path the check resolved (no link left in it, and none
    // followed at its end), and what was opened is checked again and listed: a link flipped
    // after the check can't bring in names from outside.
    const int descriptor = ::open(QFile::encodeName(resolved->real).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    const QString openedReal = served_paths::realPathOf(descriptor);
    if (!roots.containsRealPath(openedReal)) {
        ::close(descriptor);
        return std::nullopt;
    }
    Listing listing;
    const QString& folder = resolved->standard;
    listing.folder = folder;
    const QString base = folder == QLatin1String("/") ? QString() : folder;
    const QString realBase = openedReal == QLatin1String("/") ? QString() : openedReal;
    for (const FolderEntry& entry : visibleEntries(descriptor)) {
        const QString& name = entry.name;
        // Listed only when the path rule of every route takes it, so each entry shown opens.
        const served_paths::RealRoots::Resolved named{base + u'/' + name, realBase + u'/' + name};
        const bool servable = entry.needsResolving ? roots.resolveBoth(named.standard).has_value() : roots.admits(named);
        if (!servable)
            continue;
        if (entry.isFolder) {
            listing.folders.emplace_back(name, named.standard);
            continue;
        }
        const PlaybackPlan plan = served_paths::playbackPlan(served_paths::extensionOf(name));
        if (plan.kind == PlaybackPlan::Kind::unsupported)
            continue;
        listing.files.push_back({name, named.standard, decode_tier::isVideo(decode_tier::forPath(name)), plan,
                                 convertedCopy ? convertedCopy(named.standard) : std::nullopt});
    }
    const QString parentCandidate = served_paths::standardForm(folder + QStringLiteral("/.."));
    // The way up is looked for among the roots the folder's parent is named in, not on every
    // watched folder's disk (the top of a watched folder would otherwise ask them all); only a
    // folder named in no root, spelt by where a root leads, looks among them all.
    const auto search =
        roots.isNamed(folder) ? served_paths::RealRoots::Search::namedRoots : served_paths::RealRoots::Search::everyRoot;
    if (folder == QLatin1String("/")) {
        // The top has no parent.
    } else if (resolved->real == folder) {
        // Named without a link on the way, the folder's parent is real as named: only the
        // roots decide.
        if (roots.containsRealPath(parentCandidate, search))
            listing.parent = parentCandidate;
    } else {
        listing.parent = roots.resolve(parentCandidate, search).value_or(QString());
    }
    return listing;
}

// What a phone learns of one file, for the listing and the carry-on list.
struct FileFacts {
    QString name;
    QString path;
    bool isVideo = false;
    bool converts = false;
    QString title;
    QString contentType;
    double duration = 0; // 0 when the library doesn't hold the file
};

// `file.plan` is the play decision of the file's own extension; `track` what the library holds.
FileFacts fileFacts(const FoundFile& file, const std::optional<MediaServerSources::TrackInfo>& track)
{
    const PlaybackPlan sent = file.copy ? served_paths::playbackPlan(served_paths::extensionOf(*file.copy)) : file.plan;
    return FileFacts{
        file.name,
        file.path,
        file.isVideo,
        file.plan.kind == PlaybackPlan::Kind::converts && !file.copy,
        track ? track->title : QFileInfo(file.name).completeBaseName(),
        sent.kind == PlaybackPlan::Kind::direct ? sent.mimeType : QStringLiteral("application/vnd.apple.mpegurl"),
        track ? track->durationSeconds : 0,
    };
}

QJsonObject fileEntry(const FileFacts& facts)
{
    return QJsonObject{
        {"name", facts.name},
        {"path", facts.path},
        {"kind", facts.isVideo ? "video" : "audio"},
        {"converts", facts.converts},
        {"title", facts.title},
        {"contentType", facts.contentType},
        {"duration", facts.duration},
    };
}

// The listing's text, written straight out: the route phones call most. `track` is the library.
QByteArray listingJSON(const Listing& listing,
                       const std::function<std::optional<MediaServerSources::TrackInfo>(const QString&)>& track)
{
    struct Folder {
        QString name;
        QString path;
    };
    std::vector<Folder> folders;
    for (const auto& [name, path] : listing.folders)
        folders.push_back({name, path});
    std::vector<FileFacts> files;
    for (const FoundFile& file : listing.files)
        files.push_back(fileFacts(file, track ? track(file.path) : std::nullopt));
    const QString& folder = listing.folder;
    // The desktop's Files order; names equal in it ("a", "A") fall back to the plain order, and
    // names that differ only in composition to their lower-case code units.
    const auto byName = [](const auto& a, const auto& b) {
        if (const int order = path_order::finderCompare(a.name, b.name))
            return order < 0;
        if (const int order = path_order::plainCompare(a.name, b.name))
            return order < 0;
        if (const int order = a.name.toLower().compare(b.name.toLower()))
            return order < 0;
        return a.name < b.name;
    };
    std::stable_sort(folders.begin(), folders.end(), byName);
    std::stable_sort(files.begin(), files.end(), byName);

    // Written as the document writer would write the objects: keys in sorted order.
    JsonWriter json(1024 + 256 * qsizetype(files.size() + folders.size()));
    json.beginObject();
    json.key("files"_L1);
    json.beginArray();
    for (const FileFacts& file : files) {
        json.beginObject();
        json.member("contentType"_L1, file.contentType);
        json.member("converts"_L1, file.converts);
        json.member("duration"_L1, file.duration);
        json.member("kind"_L1, file.isVideo ? "video"_L1 : "audio"_L1);
        json.member("name"_L1, file.name);
        json.member("path"_L1, file.path);
        json.member("title"_L1, file.title);
        json.endObject();
    }
    json.endArray();
    json.key("folders"_L1);
    json.beginArray();
    for (const Folder& entry : folders) {
        json.beginObject();
        json.member("name"_L1, entry.name);
        json.member("path"_L1, entry.path);
        json.endObject();
    }
    json.endArray();
    json.member("name"_L1, lastComponent(folder));
    json.member("parent"_L1, listing.parent);
    json.member("path"_L1, folder);
    json.endObject();
    return json.take();
}

const QByteArray kListingNotAvailable = QByteArrayLiteral(R"({"error":"Not available"})");

} // namespace

int MediaServer::openServable(const served_paths::RealRoots& roots, const QString& file,
                              const std::optional<QString>& copy)
{
    const int descriptor = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return -1;
    // What was opened, not what was checked: a link swapped in between can't lead out.
    const QString opened = served_paths::realPathOf(descriptor);
    const bool openedServable =
        copy ? !opened.isEmpty() && opened == served_paths::realPath(*copy) : roots.containsRealPath(opened);
    struct stat status {};
    if (!openedServable || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

void MediaServer::serveFile(const HTTPRequest& request, HttpConnection* connection)
{
    const auto notAvailable = [this](HttpConnection* to) { sendResponse(to, 404, "Not available", kTextPlain); };
    const auto requested = request.query.find(QStringLiteral("path"));
    if (requested == request.query.end()) {
        notAvailable(connection);
        return;
    }
    struct Opened {
        std::shared_ptr<OwnedDescriptor> file;
        qint64 size = 0;
        QString mimeType;
    };
    QPointer<HttpConnection> to(connection);
    onFileWork(workKey(requested->second, servedRoots()), connection,
               [this, to, notAvailable, request, path = requested->second, makeRoots = rootsForWork(),
                convertedCopy = m_options.sources.convertedCopy]() -> FileWork::Answer {
        // The request and what it opens are checked against the same roots.
        const served_paths::RealRoots roots = makeRoots();
        const std::optional<QString> resolved = roots.resolve(path);
        std::optional<Opened> opened;
        if (resolved) {
            const std::optional<QString> copy = convertedCopy ? convertedCopy(*resolved) : std::nullopt;
            const QString file = copy.value_or(*resolved);
            const PlaybackPlan plan = served_paths::playbackPlan(served_paths::extensionOf(file));
            struct stat status {};
            if (plan.kind == PlaybackPlan::Kind::direct) {
                auto descriptor = std::make_shared<OwnedDescriptor>(openServable(roots, file, copy));
                if (descriptor->descriptor >= 0 && ::fstat(descriptor->descriptor, &status) == 0)
                    opened = Opened{descriptor, qint64(status.st_size), plan.mimeType};
            }
        }
        return [this, to, notAvailable, request, opened] {
            if (!to)
                return;
            if (!opened) {
                notAvailable(to);
                return;
            }
            const qint64 size = opened->size;
            const HTTPRequest::RangeAnswer range = request.rangeAnswer(size);
            if (range.kind == HTTPRequest::RangeAnswer::Kind::unsatisfiable) {
                sendResponse(to, 416, {}, opened->mimeType, {{QStringLiteral("Content-Range"), QStringLiteral("bytes */%1").arg(size)}});
                return;
            }
            std::map<QString, QString> headers{{QStringLiteral("Accept-Ranges"), QStringLiteral("bytes")}};
            qint64 start = 0;
            qint64 length = size;
            int status = 200;
            if (range.kind == HTTPRequest::RangeAnswer::Kind::partial) {
                start = range.range.start;
                length = range.range.end - range.range.start + 1;
                status = 206;
                headers[QStringLiteral("Content-Range")] =
                    QStringLiteral("bytes %1-%2/%3").arg(range.range.start).arg(range.range.end).arg(size);
            }
            const std::optional<QByteArray> head = HTTPResponse::head(status, opened->mimeType, length, headers);
            if (!head) {
                to->sendAndClose(HTTPResponse::internalErrorHead());
                return;
            }
            to->sendFileAndClose(*head, opened->file->release(), start, length);
        };
    }, notAvailable);
}

QJsonObject MediaServer::rootsJSON() const
{
    QJsonArray roots;
    for (const QString& folder : servedRoots()) {
        const QString path = served_paths::standardForm(folder);
        roots.append(QJsonObject{{"name", lastComponent(path)}, {"path", path}});
    }
    const bool secure = m_options.sources.secureModeActive && m_options.sources.secureModeActive();
    QJsonArray addresses;
    for (const RemoteAccess::Address& address : m_addresses)
        addresses.append(QStringLiteral("http://%1:%2").arg(address.host).arg(m_port));
    return QJsonObject{{"roots", roots}, {"secure", secure}, {"addresses", addresses}};
}

void MediaServer::listFolder(const QString& requested, HttpConnection* connection)
{
    if (requested.isEmpty()) {
        sendJSON(connection, rootsJSON());
        return;
    }
    QPointer<HttpConnection> to(connection);
    const auto notAvailable = [this](HttpConnection* c) { sendJSONText(c, kListingNotAvailable); };
    onFileWork(workKey(requested, servedRoots()), connection,
               [this, to, requested, makeRoots = rootsForWork(),
                convertedCopy = m_options.sources.convertedCopy]() -> FileWork::Answer {
        // Every path of this answer is checked against the same roots, resolved once for it.
        std::optional<Listing> listing = readListing(makeRoots(), requested, convertedCopy);
        return [this, to, listing = std::move(listing)] {
            if (to)
                sendJSONText(to, listing ? listingJSON(*listing, m_options.sources.track) : kListingNotAvailable);
        };
    }, notAvailable);
}

std::optional<MediaServerSources::TrackInfo> MediaServer::trackInfo(const QString& path) const
{
    return m_options.sources.track ? m_options.sources.track(path) : std::nullopt;
}

void MediaServer::answerResume(const HTTPRequest& request, HttpConnection* connection)
{
    const QJsonObject none{{"position", 0}};
    const auto path = request.query.find(QStringLiteral("path"));
    if (path == request.query.end() || !m_options.sources.resumePosition) {
        sendJSON(connection, none);
        return;
    }
    QPointer<HttpConnection> to(connection);
    onFileWork(workKey(path->second, servedRoots()), connection,
               [this, to, none, path = path->second, makeRoots = rootsForWork()]() -> FileWork::Answer {
        const std::optional<QString> resolved = makeRoots().resolve(path);
        return [this, to, none, resolved] {
            if (!to)
                return;
            if (!resolved || !m_options.sources.resumePosition)
                sendJSON(to, none);
            else
                sendJSON(to, QJsonObject{{"position", m_options.sources.resumePosition(*resolved).value_or(0)}});
        };
    }, [this, none](HttpConnection* c) { sendJSON(c, none); });
}

void MediaServer::answerContinue(HttpConnection* connection)
{
    const QList<MediaServerSources::HistoryItem> history =
        m_options.sources.history ? m_options.sources.history() : QList<MediaServerSources::HistoryItem>();
    const QJsonObject none{{"items", QJsonArray()}};
    QPointer<HttpConnection> to(connection);
    // The history spans every folder: its work has a key of its own.
    onFileWork(QStringLiteral("\n history"), connection,
               [this, to, history, makeRoots = rootsForWork(),
                convertedCopy = m_options.sources.convertedCopy]() -> FileWork::Answer {
        const served_paths::RealRoots roots = makeRoots();
        std::vector<std::pair<MediaServerSources::HistoryItem, FoundFile>> found;
        for (const MediaServerSources::HistoryItem& item : history) {
            const std::optional<QString> resolved = roots.resolve(item.trackID);
            if (!resolved || !QFileInfo(*resolved).isFile())
                continue;
            const QString name = QFileInfo(item.trackID).fileName();
            const PlaybackPlan plan = served_paths::playbackPlan(served_paths::extensionOf(name));
            if (plan.kind == PlaybackPlan::Kind::unsupported)
                continue;
            found.emplace_back(item, FoundFile{name, item.trackID, item.isVideo, plan,
                                               convertedCopy ? convertedCopy(item.trackID) : std::nullopt});
        }
        return [this, to, found = std::move(found)] {
            if (!to)
                return;
            QJsonArray items;
            for (const auto& [item, file] : found) {
                const std::optional<MediaServerSources::TrackInfo> track = trackInfo(item.trackID);
                const double duration = track ? track->durationSeconds : 0;
                const std::optional<double> stored =
                    m_options.sources.resumePosition ? m_options.sources.resumePosition(item.trackID) : std::nullopt;
                const double position = stored.value_or(item.positionSeconds);
                if (!std::isfinite(position) || !std::isfinite(duration) || duration < 600 || position < 30
                    || duration - position < 120)
                    continue;
                QJsonObject entry = fileEntry(fileFacts(file, track));
                entry.insert("position", position);
                items.append(entry);
            }
            sendJSON(to, QJsonObject{{"items", items}});
        };
    }, [this, none](HttpConnection* c) { sendJSON(c, none); });
}

QJsonObject MediaServer::radioJSON() const
{
    if (m_options.sources.secureModeActive && m_options.sources.secureModeActive())
        return QJsonObject{{"radio", QJsonArray()}, {"secure", true}};
    QJsonArray radio;
    if (m_options.sources.stations) {
        for (const MediaServerSources::Station& station : m_options.sources.stations())
            radio.append(QJsonObject{{"id", station.id}, {"name", station.name}, {"url", station.url},
                                     {"favourite", station.isFavourite}});
    }
    return QJsonObject{{"radio", radio}, {"secure", false}};
}

void MediaServer::savePosition(const HTTPRequest& request, HttpConnection* connection)
{
    const QJsonObject ok{{"ok", true}};
    const auto path = request.query.find(QStringLiteral("path"));
    const auto t = request.query.find(QStringLiteral("t"));
    const std::optional<double> position = t == request.query.end() ? std::nullopt : http_text::parseNumber(t->second);
    if (path == request.query.end() || !position || !m_options.sources.setResume) {
        sendJSON(connection, ok);
        return;
    }
    QPointer<HttpConnection> to(connection);
    onFileWork(workKey(path->second, servedRoots()), connection,
               [this, to, ok, position = *position, path = path->second, makeRoots = rootsForWork()]() -> FileWork::Answer {
        // Keyed by the standard form, so "/m//a.mp4" and "/m/x/../a.mp4" reach the entry of "/m/a.mp4".
        const std::optional<QString> resolved = makeRoots().resolve(path);
        return [this, to, ok, position, resolved] {
            if (resolved && m_options.sources.setResume) {
                const std::optional<MediaServerSources::TrackInfo> track = trackInfo(*resolved);
                m_options.sources.setResume(*resolved, position, track ? track->durationSeconds : 0);
            }
            if (to)
                sendJSON(to, ok);
        };
    }, [this, ok](HttpConnection* c) { sendJSON(c, ok); });
}

} // namespace varnel
