#pragma once

#include "library/FolderNode.h"
#include "pages/FolderMenus.h"
#include "pages/LibraryPageHooks.h"
#include "pages/VaultMoves.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QListView;
class QStackedLayout;

namespace varnel {

class FolderRowDelegate;
class FolderTreeModel;
class FoldersViewState;
class LibraryFolderBar;
class LibraryModel;
class PlayerModel;
class PlayingBars;
class RowPictures;
class SecureModeLink;

// The Library's Folders page: the watched folders as a tree mirroring the folders on disk,
// every playable file under its own folder. A click opens or closes a folder and plays a
// track (music with its folder's music, a video with its folder's videos); each row has its
// menu. Dropping folders on the page watches them. While Secure Mode is on the tree shows the
// private roots instead (folders and the vault, even while empty), or the hidden notice when
// there are none.
//
// The tree is one flat model of the visible rows painted by one delegate; the playing track's
// bars are the one animated widget, placed over its row. Main thread only; the models must
// outlive the page.
class FoldersPage : public QWidget {
    Q_OBJECT
public:
    struct Services {
        LibraryModel* library = nullptr;
        PlayerModel* player = nullptr;
        SecureModeLink* secure = nullptr;
        FoldersViewState* viewState = nullptr;
        LibraryPageHooks hooks;
        // Opens the tag sheet for the tracks (default: TagEditSheet over the page).
        std::function<void(const QList<Track>& tracks)> editTags;
        // The private folders followed by the mounted vault; empty until Secure Mode has them.
        std::function<QStringList()> secureRoots;
        // Whether an ffmpeg tool is found (the default asks ToolInstaller::locate).
        std::function<bool()> ffmpegFound;
        // Asks to move the candidates into the vault and calls `confirmed` on yes (default: a
        // window-modal message box).
        std::function<void(const QStringList& candidates, std::function<void()> confirmed)> confirmVaultMove;
        // The picture sources of the rows (default: the shared caches).
        RowPictures* pictures = nullptr;
    };

    explicit FoldersPage(Services services, QWidget* parent = nullptr);
    ~FoldersPage() override;

    // The roots of the tree: the watched folders that hold tracks; in Secure Mode the private
    // roots with their tracks, each root shown even while empty.
    QList<FolderNode> treeRoots() const;
    static QList<FolderNode> secureTreeRoots(const QStringList& roots, const QList<Track>& tracks);
    // The folders among dropped URLs, in drop order: local directories that are no symbolic
    // links. Pure.
    static QStringList droppedFolders(const QList<QUrl>& urls);
    // The page's drop: outside Secure Mode watches the dropped folders; in Secure Mode with the
    // vault mounted offers to move the items not in it yet. True when the drop was taken.
    bool handleDrop(const QList<QUrl>& urls);
    // The confirmation's texts for the candidates.
    static QString vaultMoveMessage(const QStringList& candidates);
    static QString vaultMoveButton(qsizetype count);
    // Offers to move the item into the vault (the rows' vault action); nothing for an item
    // already in it.
    void offerVaultMove(const QStringList& paths);
    // Whether the rows offer moves into the vault: Secure Mode on and the vault mounted.
    bool offersVaultMoves() const;
    // Opens the folders down to the playing track and scrolls it to the centre.
    void revealCurrentTrack();

    // For tests and the delegate.
    FolderTreeModel& treeModel() const { return *m_model; }
    QListView* treeView() const { return m_view; }
    // What the page shows: "tree", "empty" or "secure-hidden".
    QString shownContent() const;
    QList<MenuEntry> menuForRow(int row);
    void activateRow(int row);
    PlayingBars* playingBars() const { return m_bars; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadTree();
    void playerChanged();
    void placeBars();
    void showMenu(const QPoint& position);
    void keepShownPictures();
    FolderRowContext rowContext();

    Services m_services;
    LibraryFolderBar* m_bar;
    QStackedLayout* m_stack;
    QWidget* m_empty;
    QWidget* m_secureHidden;
    QListView* m_view;
    FolderTreeModel* m_model;
    FolderRowDelegate* m_delegate;
    RowPictures* m_pictures;
    QWidget* m_barsBadge;
    PlayingBars* m_bars;
    std::optional<QString> m_shownCurrentID;
};

} // namespace varnel
