#pragma once

#include "playback/PlayHistory.h"

#include <QObject>

namespace varnel {

class UserDefaults;

// The play history of the last ten tracks started, kept under `varnelPlayHistory` in the
// user defaults. While Secure Mode is on (SecureModeState) every change goes to Secure Mode's
// private history (PrivatePlayHistory) instead, chosen on each call, and the stored history is
// not touched. Main thread only.
class HistoryModel : public QObject {
    Q_OBJECT
public:
    // Reads the stored history; a missing or unreadable value gives an empty history, and the
    // unreadable bytes stay until the next save.
    explicit HistoryModel(UserDefaults& defaults, QObject* parent = nullptr);

    // The process's model over UserDefaults::shared(), made at first use.
    static HistoryModel& shared();

    const PlayHistory& history() const { return m_history; }

    // Records a play of the track (its id, the absolute path) now.
    void record(const QString& trackID, PlayHistoryEntry::Kind kind);
    // Sets the last position reached in the track (the video session reports it).
    void updatePosition(const QString& trackID, double positionSeconds);
    // Empties the history; the stored value then holds an empty list.
    void clear();

    // The entries whose track is among `tracks`, in history order, each with its track (the
    // first track with that id wins). TrackList is any range of values with an `id` member.
    template <typename TrackList>
    auto items(const TrackList& tracks) const { return playHistoryItems(m_history, tracks); }

signals:
    // After every record, position update and clear that reaches history(), also when the
    // value stayed the same.
    void historyChanged();

private:
    void save();

    UserDefaults& m_defaults;
    PlayHistory m_history;
};

} // namespace varnel
