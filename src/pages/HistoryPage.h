#pragma once

#include <QWidget>

namespace varnel {

class HistoryModel;
class LibraryModel;
class RecentlyPlayedList;
class SecureModeLink;
class WorkspacePages;

// The full play history: a recently-played list with no limit, offering "Clear", over the
// kit's backdrop. No title of its own. Main thread only.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    HistoryPage(LibraryModel& library, HistoryModel& history, SecureModeLink& secure, QWidget* parent = nullptr);

    RecentlyPlayedList* list() const { return m_list; }

    // Builds the page for "now-playing.history" over the shell's library, the shared history
    // and the shell's Secure Mode link.
    static void registerIn(WorkspacePages& pages);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecentlyPlayedList* m_list;
};

} // namespace varnel
