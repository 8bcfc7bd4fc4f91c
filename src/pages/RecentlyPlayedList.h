#pragma once

#include "secure/SecureModeLink.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace varnel {

class HistoryModel;
class LibraryModel;

// The play history as a column of rows, newest first: a click plays a song again as a
// one-track queue, or opens a video where it was left (a position over 1 s). A header names the
// list and offers "See all" (when given an action) or "Clear" (with a confirmation); an empty
// state stands in when no entry's file is in the library. While Secure Mode is on it shows
// Secure Mode's private history in its gold form instead.
//
// It rebuilds itself whenever the library, the history or Secure Mode announce a change.
// Main thread only; the models must outlive the view.
class RecentlyPlayedList : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // PlayerModel::play with [track] from index 0.
        std::function<void(const Track& track)> playMusic;
        // The video session's open with an empty queue; the application hands it in (without
        // it a video row does nothing).
        std::function<void(const Track& track, std::optional<double> startSeconds)> openVideo;
        // Asks "Clear Recently Played?"; true for "Clear History".
        std::function<bool()> confirmClear;
    };

    // playMusic defaults to the shared player, confirmClear to a message box.
    RecentlyPlayedList(LibraryModel& library, HistoryModel& history, SecureModeLink& secure, std::optional<int> limit,
                       std::function<void()> onSeeAll, Actions actions = {}, QWidget* parent = nullptr);

    // The rows shown now, in order.
    const std::vector<HistoryItem>& shownItems() const { return m_shown; }
    QList<QWidget*> rowButtons() const { return m_rows; }
    // The header's "See all" or "Clear" button; null while the empty state shows.
    QWidget* headerAction() const { return m_headerAction; }
    QString headerTitle() const { return m_headerTitle; }
    bool isShowingEmptyState() const;
    QString emptyStateTitle() const { return m_emptyTitle; }

    // The trailing mark of a row: "Resume 0:02" for a video past 1 s, empty (the play symbol)
    // otherwise. Pure.
    static QString resumeMark(const PlayHistoryEntry& entry);
    // A video's file name, or "artist — album" for a song. Pure.
    static QString rowSubtitle(const HistoryItem& item);

    void rebuild();

private:
    void scheduleRebuild();
    void activate(const HistoryItem& item);
    void clearHistory();

    LibraryModel& m_library;
    HistoryModel& m_history;
    SecureModeLink& m_secure;
    std::optional<int> m_limit;
    std::function<void()> m_onSeeAll;
    Actions m_actions;

    QStackedLayout* m_stack;
    QWidget* m_emptyState = nullptr;
    QScrollArea* m_scroll;
    QWidget* m_column = nullptr;
    QWidget* m_headerAction = nullptr;
    QString m_headerTitle;
    QString m_emptyTitle;
    std::vector<HistoryItem> m_shown;
    QList<QWidget*> m_rows;
    bool m_rebuildPending = false;
};

} // namespace varnel
