#pragma once

#include "pages/RecentlyPlayedList.h"

#include <QWidget>

namespace varnel {

class HistoryModel;
class LibraryModel;

// The full play history: a recently-played list with no limit, offering "Clear", over the
// kit's backdrop. No title of its own. Main thread only.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    HistoryPage(LibraryModel& library, HistoryModel& history, SecureModeLink& secure,
                RecentlyPlayedList::Actions actions = {}, QWidget* parent = nullptr);

    RecentlyPlayedList* list() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecentlyPlayedList* m_list;
};

} // namespace varnel
