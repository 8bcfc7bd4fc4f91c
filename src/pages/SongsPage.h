#pragma once

#include "pages/LibraryPageHooks.h"
#include "pages/MenuEntry.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QTableView;
class QToolButton;

namespace olvex {
class OlvexEmptyState;
}

namespace varnel {

class LibraryFolderBar;
class LibraryModel;
class PlayerModel;
class RowPictures;
class SecureModeLink;
class SongsModel;

// The Library's Songs page: one table of the music (the library's, or Secure Mode's private
// music while the mode is on), narrowed by the library's filter text and always in the songs
// order (the header sorts nothing). A double-click plays the visible list from that row; the
// stars rate; the menu acts on the selection when the clicked row is in it, else on that row,
// else (below the rows) on nothing. Main thread only; the models must outlive the page.
class SongsPage : public QWidget {
    Q_OBJECT
public:
    struct Services {
        LibraryModel* library = nullptr;
        MusicActions music;
        SecureModeLink* secure = nullptr;
        LibraryPageHooks hooks;
        // Opens the tag sheet for the tracks (default: TagEditSheet over the page).
        std::function<void(const QList<Track>& tracks)> editTags;
        // Asks for a new playlist's name and answers with it (not at all when cancelled).
        std::function<void(QWidget* parent, std::function<void(const QString& name)> create)> askPlaylistName;
        RowPictures* pictures = nullptr;
    };

    explicit SongsPage(Services services, QWidget* parent = nullptr);

    // The music the page lists before the filter: Secure Mode's private music while the mode
    // is on, else the library's. Pure.
    static QList<Track> sourceTracks(bool secureActive, const QList<Track>& privateTracks, const QList<Track>& audioTracks);

    void playFromTrack(const std::optional<QString>& trackID);
    // The ids of the visible rows in `ids`, in table order.
    QStringList idsInRowOrder(const QSet<QString>& ids) const;
    QList<MenuEntry> menuFor(const QSet<QString>& ids);
    // The ids the menu acts on for a right click on `row` (-1: below the rows).
    QSet<QString> menuTargets(int row) const;
    // A click on star `star` (1…5) of `row`.
    void clickStar(int row, int star);

    SongsModel& model() const { return *m_model; }
    QTableView* table() const { return m_table; }
    QLineEdit* filterField() const { return m_filter; }
    // The empty state's title while it shows; empty while the table shows.
    QString emptyTitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reloadSource();
    void refreshContent();
    void showMenu(const QPoint& position);
    void keepShownPictures();
    QList<Track> visibleTracks(const QSet<QString>& ids) const;

    Services m_services;
    LibraryFolderBar* m_bar;
    QLineEdit* m_filter;
    QToolButton* m_clear;
    QLabel* m_status;
    QStackedLayout* m_stack;
    olvex::OlvexEmptyState* m_empty = nullptr;
    QWidget* m_emptyHolder;
    QTableView* m_table;
    SongsModel* m_model;
    RowPictures* m_pictures;
};

} // namespace varnel
