/*
 * Holds the playlists in memory and keeps their file in step. The constructor loads the file once,
 * and the outcome sets m_fileState, which later decides in save() whether the file may be written,
 * must first be copied aside, or is left untouched. Edits change m_collection first and then call
 * save(), which announces the change whether or not the write worked. The static functions that
 * resolve a playlist's ids into tracks go through a lookup and use none of that state.
 */
#include "collections/PlaylistsModel.h"

#include "library/LibraryDisplay.h"
#include "platform/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace varnel {

PlaylistsModel::PlaylistsModel(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_store(filePath)
{
    load();
}

PlaylistsModel& PlaylistsModel::shared()
{
    // Never deleted, so the model is still there for whatever runs late at exit.
    static PlaylistsModel* model = new PlaylistsModel(fileURL());
    return *model;
}

QString PlaylistsModel::fileURL()
{
    return AppPaths::appSupportFile(QStringLiteral("playlists.json"));
}

void PlaylistsModel::load()
{
    const QString path = m_store.filePath();
    // m_fileState stays Sound here, so the first save creates the file without copying anything
    // aside.
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    QByteArray bytes;
    bool read = file.open(QIODevice::ReadOnly);
    if (read) {
        bytes = file.readAll();
        // readAll() returns what it got even when reading breaks off, so the error is asked for
        // too; otherwise a cut-off file would be treated as undecodable and later written over.
        read = file.error() == QFile::NoError;
    }
    QString error;
    if (!read) {
        // Something lies there that this run cannot read; it must not be written over.
        m_fileState = FileState::Unreadable;
        m_unreadableReason = file.errorString();
        error = m_unreadableReason;
    } else if (std::optional<PlaylistCollection> decoded = PlaylistStore::decode(bytes, &error)) {
        m_collection = std::move(*decoded);
        return;
    } else {
        m_fileState = FileState::Undecodable;
    }
    // Set directly, without the signal: this runs in the constructor, before anyone can have
    // connected.
    m_statusMessage = QStringLiteral("Playlists file unreadable — starting fresh: ") + error;
}

bool PlaylistsModel::keepUnreadableAside(QString* error)
{
    const QString path = m_store.filePath();
    const QString aside = path + QStringLiteral(".unreadable.") + QString::number(QDateTime::currentSecsSinceEpoch());
    // If the file has gone since loading there is nothing to keep, and saving may go on.
    if (QFileInfo::exists(path) && !QFileInfo::exists(aside) && !QFile::copy(path, aside)) {
        *error = QStringLiteral("the unreadable file could not be kept aside.");
        return false;
    }
    return true;
}

void PlaylistsModel::save()
{
    QString error;
    bool saved = false;
    if (m_fileState == FileState::Unreadable) {
        error = QStringLiteral("the existing file could not be read (%1), so it is left as it is.").arg(m_unreadableReason);
    } else if (m_fileState == FileState::Undecodable && !keepUnreadableAside(&error)) {
        // Not written: the only copy of what could not be read stays.
    } else {
        saved = m_store.save(m_collection, &error);
        // Once the collection's own bytes are there nothing is left to keep aside, so later saves
        // skip the copy.
        if (saved)
            m_fileState = FileState::Sound;
    }
    emit collectionChanged();
    setStatusMessage(saved ? std::nullopt : std::optional(QStringLiteral("Couldn't save playlists: ") + error));
}

void PlaylistsModel::setStatusMessage(std::optional<QString> message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = std::move(message);
    emit statusMessageChanged();
}

Playlist PlaylistsModel::create(const QString& name, const QStringList& trackIDs)
{
    QString trimmed = trimmedPlaylistName(name);
    if (trimmed.isEmpty())
        trimmed = QStringLiteral("New Playlist");
    // One reading of the clock serves both dates, so a new playlist has equal createdAt and
    // updatedAt.
    const QDateTime time = m_now();
    Playlist playlist{QUuid::createUuid(), trimmed, trackIDs, time, time};
    m_collection.playlists.append(playlist);
    save();
    return playlist;
}

std::optional<Playlist> PlaylistsModel::makeFromFolder(const QString& name, const QList<Track>& tracks)
{
    const QList<Track> playable = filterPlayableTracks(tracks);
    if (playable.isEmpty()) {
        setStatusMessage(QStringLiteral("“") + name + QStringLiteral("” has nothing Varnel can play — no playlist made."));
        return std::nullopt;
    }
    setStatusMessage(std::nullopt);
    QStringList ids;
    ids.reserve(playable.size());
    for (const Track& track : playable)
        ids.append(track.id);
    return create(name, ids);
}

void PlaylistsModel::moveTracks(const QUuid& playlistID, const QSet<qsizetype>& offsets, qsizetype destination)
{
    const QDateTime time = m_now();
    if (Playlist* playlist = m_collection.find(playlistID)) {
        // The copy is taken before the move and compared before the stamp, so dropping an entry
        // where it already was keeps the old updatedAt.
        const Playlist before = *playlist;
        playlist->moveTracks(offsets, destination);
        if (*playlist != before)
            playlist->updatedAt = time;
    }
    save();
}

void PlaylistsModel::rekeyTrack(const QString& from, const QString& to)
{
    if (m_collection.rekeyTrack(from, to, m_now()))
        save();
}

QList<std::optional<Track>> PlaylistsModel::entryTracks(const Playlist& playlist, const LibraryLookup& library)
{
    QList<std::optional<Track>> entries;
    entries.reserve(playlist.trackIDs.size());
    // Calling an empty std::function throws, hence the test of the lookup.
    for (const QString& id : playlist.trackIDs)
        entries.append(library ? library(id) : std::nullopt);
    return entries;
}

QList<Track> PlaylistsModel::tracks(const Playlist& playlist, const LibraryLookup& library)
{
    QList<Track> found;
    for (const std::optional<Track>& track : entryTracks(playlist, library)) {
        if (track)
            found.append(*track);
    }
    return filterPlayableTracks(found);
}

QList<Track> PlaylistsModel::tracks(const Playlist& playlist, const QList<Track>& libraryTracks)
{
    // The later of two tracks with one id wins, as in the library's own index.
    QHash<QString, const Track*> byID;
    byID.reserve(libraryTracks.size());
    for (const Track& track : libraryTracks)
        byID.insert(track.id, &track);
    // The lookup borrows byID and pointers into libraryTracks. Both outlive it, since it is used
    // up before this returns, and each hit is handed out as a copy.
    return tracks(playlist, [&byID](const QString& id) -> std::optional<Track> {
        const Track* track = byID.value(id);
        return track ? std::optional(*track) : std::nullopt;
    });
}

} // namespace varnel
