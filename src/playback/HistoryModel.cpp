/*
 * Reads the stored history once, then works on the copy in memory. Each change first asks whether
 * Secure Mode is on; if so it is handed to the private history and returns early, without save()
 * or historyChanged(). Otherwise it edits m_history, and save() announces and writes the whole
 * list.
 */
#include "playback/HistoryModel.h"

#include "library/SecureModeState.h"
#include "platform/UserDefaults.h"
#include "playback/PlayHistoryCodec.h"
#include "playback/PlaybackDefaultsKeys.h"
#include "playback/PrivatePlayHistory.h"

namespace varnel {

HistoryModel::HistoryModel(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    const QString key = QString::fromLatin1(defaults_keys::kPlayHistory);
    if (!m_defaults.contains(key))
        return;
    if (std::optional<PlayHistory> stored = decodePlayHistory(m_defaults.data(key)))
        m_history = std::move(*stored);
}

HistoryModel& HistoryModel::shared()
{
    // Allocated once and never deleted, so its destructor doesn't run at exit.
    static HistoryModel* model = new HistoryModel(UserDefaults::shared());
    return *model;
}

void HistoryModel::record(const QString& trackID, PlayHistoryEntry::Kind kind)
{
    if (SecureModeState::shared().isActive()) {
        PrivatePlayHistory::shared().record(trackID, kind);
        return;
    }
    m_history.record(trackID, kind, QDateTime::currentDateTimeUtc());
    save();
}

void HistoryModel::updatePosition(const QString& trackID, double positionSeconds)
{
    if (SecureModeState::shared().isActive()) {
        PrivatePlayHistory::shared().updatePosition(trackID, positionSeconds);
        return;
    }
    m_history.updatePosition(trackID, positionSeconds);
    save();
}

void HistoryModel::clear()
{
    if (SecureModeState::shared().isActive()) {
        PrivatePlayHistory::shared().clear();
        return;
    }
    m_history.entries.clear();
    save();
}

void HistoryModel::save()
{
    // The signal goes out before the write: a directly connected slot sees the new history() while
    // the defaults still hold the old value.
    emit historyChanged();
    m_defaults.setData(QString::fromLatin1(defaults_keys::kPlayHistory), encodePlayHistory(m_history));
}

} // namespace varnel
