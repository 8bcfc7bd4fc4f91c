#pragma once

#include "library/Track.h"

#include <QAbstractListModel>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QListView;

namespace varnel {

class NowPlayingVideoSource;

// The video folder queue as a list model, one row per queue index, with the roles of
// QueueRowDelegate (file name, "play.fill"/"pause.fill" on the current row, the number on
// the others). Follows the source: new items reset it, a new current index or playing state
// repaints two rows, anything else changes nothing. Main thread only.
class VideoQueueModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit VideoQueueModel(NowPlayingVideoSource& video, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void follow();

    NowPlayingVideoSource& m_video;
    std::vector<QString> m_ids;
    std::optional<qint64> m_current;
    bool m_playing = false;
};

// The video layout's right-hand column: "UP NEXT" with the position text ("3 of 12") over the
// folder queue; a click loads that row. No context menu, no durations. Main thread only.
class VideoUpNextPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    explicit VideoUpNextPane(NowPlayingVideoSource& video, QWidget* parent = nullptr);

    QListView* list() const { return m_list; }
    // The position text, empty while none shows.
    QString positionText() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NowPlayingVideoSource& m_video;
    QLabel* m_position;
    QListView* m_list;
};

} // namespace varnel
