#pragma once

#include "playback/BookmarkStore.h"

#include <QObject>

#include <optional>

namespace varnel {

// Per-track markers and resume positions, kept in bookmarks.json. Every change rewrites the
// whole file at once, synchronously. Main thread only (the file is read at construction and
// written on the calling thread; it stays small).
//
// A file that can't be read or decoded gives an empty ledger and a status message; before the
// first save replaces it, it is copied aside as "<name>.unreadable.<unix seconds>".
class BookmarksModel : public QObject {
    Q_OBJECT
public:
    explicit BookmarksModel(const QString& filePath, QObject* parent = nullptr);

    // The process's model on BookmarkStore::defaultPath(), made at first use.
    static BookmarksModel& shared();

    const BookmarkLedger& ledger() const { return m_ledger; }
    // The last load or save failure; empty after a successful save.
    QString statusMessage() const { return m_statusMessage; }

    // Appends a marker (new UUID, created now) to the track's list and saves. Checks neither
    // the position nor Secure Mode.
    TrackBookmark add(const QString& trackID, const QString& name, double positionSeconds);
    // The positions of ledger().markers(trackID), in that order.
    std::vector<double> markerPositions(const QString& trackID) const;
    std::optional<double> resumePosition(const QString& trackID) const;

    // Keeps a finite position above 0 for a track of 600 s or more, never while Secure Mode is
    // on; anything else is ignored silently and nothing is written.
    void setResume(const QString& trackID, double positionSeconds, double durationSeconds);
    // Removes the key's resume position and saves; writes nothing when there is none.
    void clearResume(const QString& trackID);
    // Moves the resume position (replacing the new key's) and the markers (new ids, created
    // now, after the new key's own) from one key to another; saves once unless the keys match.
    void rekey(const QString& fromTrackID, const QString& toTrackID);

    static constexpr double kMinimumResumeDurationSeconds = 600;

signals:
    void ledgerChanged();
    void statusMessageChanged();

private:
    void load();
    void save();
    void setStatusMessage(const QString& message);

    BookmarkStore m_store;
    BookmarkLedger m_ledger;
    QString m_statusMessage;
    bool m_fileUnreadable = false;
};

} // namespace varnel
