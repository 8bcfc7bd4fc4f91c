/*
 * Keeps the bookmark ledger in memory and writes the whole of it to disk after a change. The
 * constructor loads the file; add(), setResume(), clearResume() and rekey() edit m_ledger and then
 * call save(), which announces the change, writes the file and updates the status message. If the
 * file could not be read, m_fileUnreadable makes save() copy it aside before writing over it.
 */
#include "playback/BookmarksModel.h"


#include "library/SecureModeState.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace varnel {

BookmarksModel::BookmarksModel(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_store(filePath)
{
    load();
}

BookmarksModel& BookmarksModel::shared()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static BookmarksModel* model = new BookmarksModel(BookmarkStore::defaultPath());
    return *model;
}

void BookmarksModel::load()
{
    QFile file(m_store.filePath());
    // No file yet is a normal start with an empty ledger, not an error.
    if (!file.exists())
        return;
    QString error;
    std::optional<BookmarkLedger> ledger;
    if (file.open(QIODevice::ReadOnly))
        ledger = BookmarkStore::decode(file.readAll(), &error);
    else
        error = file.errorString();
    if (ledger) {
        m_ledger = std::move(*ledger);
        return;
    }
    m_fileUnreadable = true;
    // Set without the signal: the constructor calls load(), when nobody can be connected yet.
    m_statusMessage = QStringLiteral("Bookmarks file unreadable — starting fresh: ") + error;
}

void BookmarksModel::save()
{
    // Sent before the write, so listeners follow the ledger in memory even when the disk fails.
    emit ledgerChanged();
    if (m_fileUnreadable) {
        // Keep what could not be read: the user (or a later version) may still recover it.
        const QString path = m_store.filePath();
        // The suffix is the time in seconds, as in bookmarks.json.unreadable.1700000000. A failed
        // copy returns with the flag still set, so the file is not overwritten and the next save
        // tries again.
        const QString aside = path + QStringLiteral(".unreadable.") + QString::number(QDateTime::currentSecsSinceEpoch());
        if (QFile::exists(path) && !QFile::exists(aside) && !QFile::copy(path, aside)) {
            setStatusMessage(QStringLiteral("Couldn't save bookmarks: the unreadable file could not be kept aside."));
            return;
        }
        m_fileUnreadable = false;
    }
    QString error;
    if (m_store.save(m_ledger, &error))
        setStatusMessage(QString());
    else
        setStatusMessage(QStringLiteral("Couldn't save bookmarks: ") + error);
}

void BookmarksModel::setStatusMessage(const QString& message)
{
    if (m_statusMessage == message)
        return;
    m_statusMessage = message;
    emit statusMessageChanged();
}

TrackBookmark BookmarksModel::add(const QString& trackID, const QString& name, double positionSeconds)
{
    TrackBookmark marker{QUuid::createUuid(), trackID, name, positionSeconds, QDateTime::currentDateTimeUtc()};
    // operator[] makes the list for a track's first marker and it is filled at once, so no key is
    // left with an empty list.
    m_ledger.markersByTrack[trackID].push_back(marker);
    save();
    return marker;
}

std::vector<double> BookmarksModel::markerPositions(const QString& trackID) const
{
    std::vector<double> positions;
    for (const TrackBookmark& marker : m_ledger.markers(trackID))
        positions.push_back(marker.positionSeconds);
    return positions;
}

std::optional<double> BookmarksModel::resumePosition(const QString& trackID) const
{
    const auto found = m_ledger.resumeByTrack.find(trackID);
    if (found == m_ledger.resumeByTrack.end())
        return std::nullopt;
    return found->second;
}

void BookmarksModel::setResume(const QString& trackID, double positionSeconds, double durationSeconds)
{
    if (SecureModeState::shared().isActive())
        return;
    // JSON cannot hold a non-finite number, and the start of a track needs no entry. An earlier
    // position stays as it was.
    if (!std::isfinite(positionSeconds) || positionSeconds <= 0)
        return;
    // The negated test refuses a NaN duration too; one equal to the minimum passes.
    if (!(durationSeconds >= kMinimumResumeDurationSeconds))
        return;
    m_ledger.resumeByTrack[trackID] = positionSeconds;
    save();
}

void BookmarksModel::clearResume(const QString& trackID)
{
    if (m_ledger.resumeByTrack.erase(trackID) == 0)
        return;
    save();
}

void BookmarksModel::rekey(const QString& fromTrackID, const QString& toTrackID)
{
    if (fromTrackID == toTrackID)
        return;
    // A resume position already under the new key is overwritten by the moved one.
    if (const auto resume = m_ledger.resumeByTrack.find(fromTrackID); resume != m_ledger.resumeByTrack.end()) {
        m_ledger.resumeByTrack[toTrackID] = resume->second;
        m_ledger.resumeByTrack.erase(fromTrackID);
    }
    // markers() returns a copy, so the lists can change during the loop. Moved markers go behind
    // those already under the new key, in order of position, with new ids and dates, so an id kept
    // elsewhere no longer matches.
    for (const TrackBookmark& old : m_ledger.markers(fromTrackID)) {
        m_ledger.markersByTrack[toTrackID].push_back(
            TrackBookmark{QUuid::createUuid(), toTrackID, old.name, old.positionSeconds, QDateTime::currentDateTimeUtc()});
        std::vector<TrackBookmark>& oldList = m_ledger.markersByTrack[fromTrackID];
        oldList.erase(std::remove_if(oldList.begin(), oldList.end(), [&](const TrackBookmark& m) { return m.id == old.id; }),
                      oldList.end());
        if (oldList.empty())
            m_ledger.markersByTrack.erase(fromTrackID);
    }
    save();
}

} // namespace varnel
