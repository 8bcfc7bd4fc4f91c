#pragma once

#include "library/FolderNode.h"
#include "pages/FolderMenus.h"
#include "pages/LibraryPageHooks.h"
#include "pages/SecureListing.h"
#include "pages/VaultMoves.h"
#include "secure/SecureBrowser.h"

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
class SecureDetailTable;
class SecureIconGrid;
class SecureModeLink;
class SecureThumbs;
class SecureViewBar;

// The Library's Folders page: the watched folders as a tree mirroring the folders on disk,
// every playable file under its own folder. A click opens or closes a folder and plays a
// track (music with its folder's music, a video with its folder's videos); each row has its
// menu. Dropping folders on the page watches them. While Secure Mode is on the tree shows the
// private roots instead (folders and the vault, even while empty), or the hidden notice when
// there are none; a strip under the folder bar then switches to the secure browser, which
// lists one private folder at a time as icons or as a table (PDFs beside the media) under its
// path bar. The view mode and the folder shown live as long as the page (tree and the top
// level at first).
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
        // The secure browser's thumbnails (default: SecureThumbs::shared()).
        SecureThumbs* thumbs = nullptr;
        // Shows a PDF in the documents window; empty: the secure browser opens no documents.
        std::function<void(const QString& path)> openDocument;
    };

    explicit FoldersPage(Services services, QWidget* parent = nullptr);
    ~FoldersPage() override;

    // The roots of the tree: the watched folders that hold tracks; in Secure Mode the private
    // roots with their tracks, each root shown even while empty.
    QList<FolderNode> treeRoots() const;
    static QList<FolderNode> secureTreeRoots(const QStringList& roots, const QList<Track>& tracks);
    // The folders among dropped URLs, in drop order: local directories that are no symbolic
    // links. Blocking (each URL is looked at on its disk): call it from a worker thread.
    static QStringList droppedFolders(const QList<QUrl>& urls);
    // The page's drop: outside Secure Mode watches the dropped folders; in Secure Mode with the
    // vault mounted offers to move the items not in it yet. True when the drop was taken.
    // Outside Secure Mode a drop of local files is taken, and its folders are told from its
    // files on a worker (their disk may not answer) and watched once that answers, unless the
    // page is gone or Secure Mode came on meanwhile.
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
    // Whether a taken drop's folders are still being told from its files.
    bool isReadingDrop() const { return m_dropsBeingRead > 0; }
    QListView* treeView() const { return m_view; }
    // What the page shows: "tree", "empty", "secure-hidden", or the secure browser's
    // "secure-icons", "secure-details" and "secure-empty" (the folder shown lists nothing).
    QString shownContent() const;

    // The secure browser: its view mode, the private folder it lists (none: the top level of
    // roots), the listing read for them, and what a tile or row does (a folder opens in the
    // browser, music plays with the listing's music, a video with its videos, a PDF opens in
    // the documents window). The folder is read, and a row checked before it acts, off the main
    // thread: a private folder may lie on a disk that doesn't answer; each shows or acts once
    // that answers.
    SecureViewMode secureViewMode() const { return m_secureMode; }
    void setSecureViewMode(SecureViewMode mode);
    const std::optional<QString>& securePath() const { return m_securePath; }
    void setSecurePath(std::optional<QString> path);
    const SecureListing& secureListing() const { return m_listing; }
    // Whether a read of the browsed folder or a check of a row acted on hasn't answered yet.
    bool isSecureBrowserReading() const { return m_secureReadingPath.has_value() || m_secureChecks > 0; }
    void performSecureAction(const SecureRowAction& action);
    SecureViewBar* secureViewBar() const { return m_secureBar; }
    SecureIconGrid* secureIconGrid() const { return m_grid; }
    SecureDetailTable* secureDetailTable() const { return m_table; }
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
    // Reads the browsed folder off the main thread and shows it when it answers.
    void showSecureBrowser(const QList<FolderNode>& roots);
    void showSecureListing(SecureListing listing);
    void playerChanged();
    void placeBars();
    void showMenu(const QPoint& position);
    void keepShownPictures();
    FolderRowContext rowContext();

    Services m_services;
    LibraryFolderBar* m_bar;
    SecureViewBar* m_secureBar;
    QStackedLayout* m_stack;
    QWidget* m_empty;
    QWidget* m_secureHidden;
    QWidget* m_secureEmpty;
    SecureIconGrid* m_grid;
    SecureDetailTable* m_table;
    SecureViewMode m_secureMode = SecureViewMode::tree;
    std::optional<QString> m_securePath;
    SecureListing m_listing;
    // Each read of the browser's folder takes a new number; only the newest is shown.
    quint64 m_secureRead = 0;
    // The folder the newest read is reading, until it answers; and whether it is to be read
    // again then (the page changed meanwhile).
    std::optional<QString> m_secureReadingPath;
    bool m_secureReadAgain = false;
    // Checks of rows acted on that haven't answered yet.
    int m_secureChecks = 0;
    int m_dropsBeingRead = 0; // drops whose folders a worker is still looking for
    QListView* m_view;
    FolderTreeModel* m_model;
    FolderRowDelegate* m_delegate;
    RowPictures* m_pictures;
    QWidget* m_barsBadge;
    PlayingBars* m_bars;
    std::optional<QString> m_shownCurrentID;
};

} // namespace varnel
