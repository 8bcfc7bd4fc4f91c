#pragma once

#include "collections/Playlist.h"
#include "collections/PlaylistStore.h"
#include "library/Track.h"

#include <QObject>

#include <functional>
#include <optional>

namespace varnel {

// The one shared model of the playlists: reads playlists.json once, publishes the collection
// and a status message, and writes the whole file after every change. It is the file's only
// writer. Main thread only; file reads and writes are synchronous.
//
// Views edit collection() in place through the PlaylistCollection operations and then call
// save(); create, makeFromFolder, moveTracks and rekeyTrack save by themselves.
//
// A file that exists but does not decode is copied aside ("playlists.json.unreadable.<unix
// seconds>") before the first save writes over it; a file that exists but cannot be read at
// all (a folder in its place, no permission) is never written over in this run: every save
// fails with the reason.
class PlaylistsModel : public QObject {
    Q_OBJECT
public:
    // Reads `filePath`; a missing file is an empty collection (nothing written).
    explicit PlaylistsModel(const QString& filePath, QObject* parent = nullptr);

    // The application's instance, on fileURL().
    static PlaylistsModel& shared();
    // AppPaths::appSupport() + "/playlists.json".
    static QString fileURL();

    const PlaylistCollection& collection() const { return m_collection; }
    // Edits in place; call save() afterwards.
    PlaylistCollection& collection() { return m_collection; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    const PlaylistStore& store() const { return m_store; }

    // Writes the collection; sets statusMessage to the failure or clears it. Emits
    // collectionChanged() in either case (the collection in memory keeps the change).
    void save();

    // A new playlist at the end: the name trimmed ("New Playlist" when blank), the ids as
    // given; saved. It stays in the collection also when the save failed.
    Playlist create(const QString& name, const QStringList& trackIDs);
    // A playlist of the playable tracks among `tracks` (audio and video), in their order; none
    // (with a status message naming `name` as passed) when no track is playable.
    std::optional<Playlist> makeFromFolder(const QString& name, const QList<Track>& tracks);
    // Moves entries inside the first playlist with `playlistID`, stamps it when the order
    // changed, and saves in every case.
    void moveTracks(const QUuid& playlistID, const QSet<qsizetype>& offsets, qsizetype destination);
    // A file replaced by another: its entries in every playlist move to `to`; one save, only
    // when something changed.
    void rekeyTrack(const QString& from, const QString& to);

    // The library's track of an id (LibraryModel::track); none when the library lacks it.
    using LibraryLookup = std::function<std::optional<Track>(const QString& id)>;

    // One library track per entry of `playlist`, in its order; none where the library lacks
    // the id (or there is no lookup).
    static QList<std::optional<Track>> entryTracks(const Playlist& playlist, const LibraryLookup& library);
    // The playable tracks `playlist` plays, in its order: ids the library lacks are skipped, an
    // id listed twice plays twice.
    static QList<Track> tracks(const Playlist& playlist, const LibraryLookup& library);
    static QList<Track> tracks(const Playlist& playlist, const QList<Track>& libraryTracks);

    // For tests: the clock the edits are stamped with.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    QDateTime now() const { return m_now(); }

signals:
    void collectionChanged();
    void statusMessageChanged();

private:
    void load();
    void setStatusMessage(std::optional<QString> message);
    bool keepUnreadableAside(QString* error);

    enum class FileState { Sound, Undecodable, Unreadable };

    PlaylistStore m_store;
    PlaylistCollection m_collection;
    std::optional<QString> m_statusMessage;
    FileState m_fileState = FileState::Sound;
    QString m_unreadableReason;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
};

} // namespace varnel
