/*
 * Shows a library's folders as a tree, or in Secure Mode as the tree, an icon grid or a detail
 * table, by switching the widgets of one stack. Changes to the library, the secure state, the view
 * mode and the secure path all lead to reloadTree, which gathers the roots, feeds the model and
 * picks the widget. Folder drops, secure listings and checks before opening are answered
 * asynchronously, so their handlers test the current state again before acting. The badge with the
 * playing bars is a separate widget over the list and has to be placed anew whenever rows move.
 */
#include "pages/FoldersPage.h"

#include "library/LibraryModel.h"
#include "mediatools/ToolInstaller.h"
#include "pages/FolderRowDelegate.h"
#include "pages/FolderTreeModel.h"
#include "pages/FoldersViewState.h"
#include "pages/LibraryFolderBar.h"
#include "pages/PlayingBars.h"
#include "pages/RowPictures.h"
#include "pages/SecureViewBar.h"
#include "pages/TagEditSheet.h"
#include "platform/UnjoinedPool.h"
#include "playback/PlayerModel.h"
#include "secure/SecureDetailTable.h"
#include "secure/SecureHiddenNotice.h"
#include "secure/SecureIconGrid.h"
#include "secure/SecureModeLink.h"
#include "secure/SecureThumbs.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexEmptyState.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"

#include <QPushButton>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

namespace varnel {
namespace {

// Drops name the user's disks, which may stop answering: a pool nobody waits for at quit.
unjoined_pool::Pool* dropReaders()
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("folder-drop-reading"), 2);
    return pool;
}

// The dark circle under the playing track's bars, at the artwork tile's bottom-trailing corner.
class BarsBadge final : public QWidget {
public:
    explicit BarsBadge(QWidget* parent)
        : QWidget(parent)
    {
        // The badge lies over the row's artwork, so clicks have to pass through it to reach the
        // row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kSide, kSide);
    }
    static constexpr int kSide = 17;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The alpha is 0.55 × 255 = 140.25, cut to 140.
        painter.setBrush(QColor(0, 0, 0, int(0.55 * 255)));
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

FoldersPage::FoldersPage(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    // Only services left unset get a default. The player, secureRoots, openDocument and the hooks'
    // vault and playVideo may stay unset and are tested where they are used; library and secure
    // are dereferenced without a test and must be given.
    if (!m_services.viewState)
        m_services.viewState = &FoldersViewState::shared();
    if (!m_services.ffmpegFound)
        m_services.ffmpegFound = [] { return ToolInstaller::locate(QStringLiteral("ffmpeg")).has_value(); };
    if (!m_services.confirmVaultMove) {
        m_services.confirmVaultMove = [this](const QStringList& candidates, std::function<void()> confirmed) {
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Move into the Secure Vault?"),
                                        QStringLiteral("Move into the Secure Vault?"), QMessageBox::NoButton, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setTextFormat(Qt::PlainText);
            // The label looked up below exists only once an informative text is set, so this call
            // has to come first.
            box->setInformativeText(vaultMoveMessage(candidates));
            // The names come from files: shown as plain text.
            if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
                informative->setTextFormat(Qt::PlainText);
            QPushButton* move = box->addButton(vaultMoveButton(candidates.size()), QMessageBox::DestructiveRole);
            box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
            // The box is opened with open(), which returns at once, so the callback is copied into
            // the connection to last until a button is clicked. Cancel or closing the box leaves
            // it uncalled.
            connect(box, &QMessageBox::buttonClicked, this, [move, confirmed](QAbstractButton* button) {
                if (button == move)
                    confirmed();
            });
            box->setWindowModality(Qt::WindowModal);
            box->open();
        };
    }
    if (!m_services.editTags) {
        m_services.editTags = [this](const QList<Track>& tracks) {
            TagEditSheet::Services sheet;
            sheet.library = m_services.library;
            // Read when the sheet is opened, not when the page is built, so the rescan follows the
            // mode of that moment.
            if (m_services.secure->isActive())
                sheet.afterRun = m_services.hooks.secureRescan;
            TagEditSheet::present(tracks, std::move(sheet), this);
        };
    }
    setAcceptDrops(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new LibraryFolderBar(*m_services.library, *m_services.secure, m_services.hooks, LibraryFolderBar::defaultPicker(), this);
    layout->addWidget(m_bar);
    m_secureBar = new SecureViewBar(this);
    layout->addWidget(m_secureBar);
    m_stack = new QStackedLayout;
    layout->addLayout(m_stack, 1);

    m_empty = new olvex::OlvexEmptyState(
        QStringLiteral("Your folders, your way"), olvex::OlvexSymbol("folder.badge.plus"),
        QStringLiteral("Drag any folder here (or use Add Folders above). Varnel mirrors your own hierarchy — nothing gets renamed "
                       "or reorganized — and rechecks it at every launch."),
        this);
    m_stack->addWidget(m_empty);
    m_secureHidden = new SecureHiddenNotice(QStringLiteral("folders and library"), this);
    m_stack->addWidget(m_secureHidden);
    m_secureEmpty = new olvex::OlvexEmptyState(QStringLiteral("Empty"), olvex::OlvexSymbol("lock.fill"),
                                               QStringLiteral("Drag files here or use Move Files In… — media and PDFs both belong."), this);
    m_stack->addWidget(m_secureEmpty);
    m_grid = new SecureIconGrid(m_services.thumbs ? *m_services.thumbs : SecureThumbs::shared(), this);
    m_stack->addWidget(m_grid);
    m_table = new SecureDetailTable(this);
    m_stack->addWidget(m_table);
    // Acting may relist the view that asked (a folder opens), so it runs after the click.
    const auto actLater = [this](const SecureRowAction& action) {
        QTimer::singleShot(0, this, [this, action] { performSecureAction(action); });
    };
    connect(m_grid, &SecureIconGrid::actionChosen, this, actLater);
    connect(m_table, &SecureDetailTable::actionChosen, this, actLater);
    connect(m_secureBar, &SecureViewBar::modeChosen, this, &FoldersPage::setSecureViewMode);
    // The path bar rebuilds its crumbs: the clicked one goes after its click.
    connect(m_secureBar, &SecureViewBar::pathChosen, this, [this](const std::optional<QString>& path) {
        QTimer::singleShot(0, this, [this, path] { setSecurePath(path); });
    });

    m_pictures = m_services.pictures ? m_services.pictures : new RowPictures(RowPictures::sharedSources(), this);
    // The delegate below keeps references to this model and to the pictures, so both have to exist
    // before it.
    m_model = new FolderTreeModel(*m_services.viewState, this);
    m_view = new QListView(this);
    m_view->setFrameShape(QFrame::NoFrame);
    // Folder rows are 26 high and track rows 36, so the view must ask for the size of single rows.
    m_view->setUniformItemSizes(false);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setMouseTracking(true);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 10px; }"));
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setModel(m_model);
    m_delegate = new FolderRowDelegate(*m_model, *m_pictures, m_services.ffmpegFound, this);
    m_view->setItemDelegate(m_delegate);
    m_stack->addWidget(m_view);

    // A child of the viewport, so it is placed in the same coordinates as visualRect but does not
    // follow the rows by itself: scrolling, a model reset, a resize and a player change each call
    // placeBars.
    m_barsBadge = new BarsBadge(m_view->viewport());
    m_bars = new PlayingBars(false, m_barsBadge);
    m_bars->move((BarsBadge::kSide - m_bars->width()) / 2, (BarsBadge::kSide - m_bars->height()) / 2);
    m_barsBadge->hide();

    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    connect(m_view, &QListView::customContextMenuRequested, this, &FoldersPage::showMenu);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        placeBars();
        keepShownPictures();
    });
    // Connected after setModel, so the view has already handled the reset when placeBars asks it
    // for row rectangles.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        placeBars();
        keepShownPictures();
    });
    m_view->viewport()->installEventFilter(this);
    connect(m_pictures, &RowPictures::pictureChanged, m_view->viewport(), qOverload<>(&QWidget::update));

    connect(m_services.library, &LibraryModel::tracksChanged, this, &FoldersPage::reloadTree);
    connect(m_services.library, &LibraryModel::watchedFoldersChanged, this, &FoldersPage::reloadTree);
    connect(m_services.secure, &SecureModeLink::changed, this, &FoldersPage::reloadTree);
    if (m_services.player)
        connect(m_services.player, &PlayerModel::transportChanged, this, &FoldersPage::playerChanged);
    // Both calls use the widgets and the model made above, so they come last. The tree is loaded
    // first so that playerChanged finds rows to place the badge on. The page is not visible yet,
    // which leaves opening the roots and scrolling to the track to showEvent.
    reloadTree();
    playerChanged();
}

FoldersPage::~FoldersPage() = default;

QList<FolderNode> FoldersPage::secureTreeRoots(const QStringList& roots, const QList<Track>& tracks)
{
    QList<FolderNode> nodes = FolderNode::roots(roots, tracks);
    // A root for which FolderNode::roots gave no node is added as a bare one, so that it still
    // appears. Ids are compared in cleaned form, "/a/Mix/" as "/a/Mix", and a root given twice
    // finds the node added for its first mention.
    for (const QString& root : roots) {
        const QString id = QDir::cleanPath(root);
        const bool present = std::any_of(nodes.cbegin(), nodes.cend(), [&](const FolderNode& node) { return node.id == id; });
        if (!present) {
            FolderNode empty;
            empty.id = id;
            empty.name = QFileInfo(id).fileName();
            nodes.append(empty);
        }
    }
    return nodes;
}

QList<FolderNode> FoldersPage::treeRoots() const
{
    if (m_services.secure->isActive())
        return secureTreeRoots(m_services.secureRoots ? m_services.secureRoots() : QStringList(), m_services.secure->tracks());
    return FolderNode::roots(m_services.library->watchedFolders(), m_services.library->tracks());
}

QStringList FoldersPage::droppedFolders(const QList<QUrl>& urls)
{
    // Asks the disk about every local path, which is why handleDrop runs it on the pool. It works
    // from its argument alone and touches no page state.
    QStringList folders;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        // A symbolic link is no folder, even when it points at one.
        if (info.isSymLink() || !info.isDir())
            continue;
        folders << QDir::cleanPath(info.absoluteFilePath());
    }
    return folders;
}

bool FoldersPage::offersVaultMoves() const
{
    // A true answer guarantees that the vault is set and has a mount path. offerVaultMove,
    // handleDrop and menuForRow dereference mountPath() on the strength of it.
    return m_services.secure->isActive() && m_services.hooks.vault && m_services.hooks.vault->mountPath();
}

QString FoldersPage::vaultMoveMessage(const QStringList& candidates)
{
    QStringList names;
    // Cleaning removes a trailing slash, without which "/a/Mix/" would give an empty file name
    // instead of "Mix".
    for (const QString& path : candidates)
        names << QFileInfo(QDir::cleanPath(path)).fileName();
    return names.join(QStringLiteral(", "))
           + QStringLiteral(" — moves off the open disk into the encrypted vault. Outside Secure Mode it will be invisible "
                            "and unreadable.");
}

QString FoldersPage::vaultMoveButton(qsizetype count)
{
    return QStringLiteral("Move %1 item(s) — they'll exist only inside the vault").arg(count);
}

void FoldersPage::offerVaultMove(const QStringList& paths)
{
    // Tested again here because a menu entry may call this some time after the menu was built,
    // when the mode or the mount may have changed.
    if (!offersVaultMoves())
        return;
    const QString mount = *m_services.hooks.vault->mountPath();
    QStringList candidates;
    for (const QString& path : paths)
        if (!vault_moves::spelledInsideVault(path, mount))
            candidates << path;
    if (candidates.isEmpty())
        return;
    // The run checks every item again (bundle included) when it starts and outlives the page.
    m_services.confirmVaultMove(candidates, [vault = *m_services.hooks.vault, candidates] { VaultMoveRun::start(candidates, vault); });
}

bool FoldersPage::handleDrop(const QList<QUrl>& urls)
{
    // The result tells dropEvent whether to accept the drop. In Secure Mode a drop can lead only
    // to the vault question, and the library's folder list is left alone.
    if (m_services.secure->isActive()) {
        if (!offersVaultMoves())
            return false;
        const QString mount = *m_services.hooks.vault->mountPath();
        QStringList paths;
        for (const QUrl& url : urls)
            if (url.isLocalFile() && !vault_moves::spelledInsideVault(url.toLocalFile(), mount))
                paths << url.toLocalFile();
        if (paths.isEmpty())
            return false;
        offerVaultMove(paths);
        return true;
    }
    QList<QUrl> local;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            local << url;
    if (local.isEmpty())
        return false;
    // The watcher goes with the page, so an answer for a page that is gone is dropped.
    auto* watcher = new QFutureWatcher<QStringList>(this);
    ++m_dropsBeingRead;
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher] {
        watcher->deleteLater();
        --m_dropsBeingRead;
        // Secure Mode may have been switched on while the disk was being read, so it is tested
        // again before the folders are added. A drop of plain files was accepted too, but ends
        // here with an empty list.
        const QStringList folders = watcher->result();
        if (!folders.isEmpty() && !m_services.secure->isActive())
            m_services.library->addFolders(folders);
    });
    // Set after the connection above, so that a read which finishes quickly still reaches the
    // handler. The URLs are copied into the task, which may outlast this call.
    watcher->setFuture(dropReaders()->run([local] { return FoldersPage::droppedFolders(local); }));
    return true;
}

void FoldersPage::dragEnterEvent(QDragEnterEvent* event)
{
    // This looks no further than whether there are URLs and, in Secure Mode, whether a move can be
    // offered. The items themselves are examined by handleDrop.
    if (event->mimeData()->hasUrls() && (!m_services.secure->isActive() || offersVaultMoves()))
        event->acceptProposedAction();
}

void FoldersPage::dropEvent(QDropEvent* event)
{
    if (handleDrop(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FoldersPage::reloadTree()
{
    // Noted before the stack changes. Below, the roots are opened and the current track is
    // revealed only when the tree has just come to the front, so a reload under a user who is
    // scrolling does not move the list.
    const bool wasShowingTree = m_stack->currentWidget() == m_view;
    QList<FolderNode> roots = treeRoots();
    const bool hasRoots = !roots.isEmpty();
    const bool secure = m_services.secure->isActive();
    m_secureBar->setVisible(secure);
    if (secure && m_secureMode != SecureViewMode::tree) {
        // The browser takes its own copy of the roots, so it has to be called before they are
        // moved into the model.
        showSecureBrowser(roots);
        m_model->setRoots(std::move(roots));
        return;
    }
    // No private name stays in the browser's hidden views, nor comes in late.
    ++m_secureRead;
    // With the counter raised above, a read still under way is ignored when it answers. Forgetting
    // its path lets the next visit to that folder start a fresh read instead of waiting for the
    // ignored one.
    m_secureReadingPath.reset();
    m_listing = {};
    if (m_grid->count() > 0)
        m_grid->setListing({}, {}, {});
    if (m_table->rowCount() > 0)
        m_table->setListing({}, {}, {});
    if (!secure) {
        // The next entry starts at the roots.
        m_securePath.reset();
        m_secureBar->setCrumbs({}, std::nullopt);
    }
    m_model->setRoots(std::move(roots));
    if (hasRoots)
        m_stack->setCurrentWidget(m_view);
    else
        m_stack->setCurrentWidget(m_services.secure->isActive() ? m_secureHidden : m_empty);
    // While the page is hidden this is left to showEvent, which does the same two steps.
    if (hasRoots && !wasShowingTree && isVisible()) {
        m_services.viewState->expandRootsIfEmpty(m_model->roots());
        revealCurrentTrack();
    }
}

void FoldersPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Catches up on what was put off while the page was hidden, such as a change of track that
    // playerChanged noted without scrolling.
    if (m_stack->currentWidget() == m_view) {
        m_services.viewState->expandRootsIfEmpty(m_model->roots());
        revealCurrentTrack();
    }
}

void FoldersPage::showSecureBrowser(const QList<FolderNode>& roots)
{
    // The folder is read off this thread; what was shown stays until it answers. Only the newest
    // read is shown, and none once the browser is gone (a leave, the tree view).
    // A read of this folder still under way answers for this one too, which reads again then:
    // a folder on a disk that stopped answering holds one reader, not one per change.
    if (m_securePath && m_secureReadingPath == m_securePath) {
        m_secureReadAgain = true;
        return;
    }
    // The number marks this read. At the roots, where reads are not merged, two quick changes may
    // start reads 5 and 6; the answer to 5 then finds m_secureRead at 6 and is dropped, whichever
    // comes first.
    const quint64 reading = ++m_secureRead;
    m_secureReadingPath = m_securePath;
    m_secureReadAgain = false;
    SecureListing::read(roots, m_securePath, m_services.secure->tracks(), this, [this, roots, reading](SecureListingRead read) {
        if (reading != m_secureRead)
            return;
        // Cleared before the reload below, which would otherwise take this read as still under
        // way, set the flag again and never read the folder.
        m_secureReadingPath.reset();
        if (std::exchange(m_secureReadAgain, false)) {
            reloadTree();
            return;
        }
        // A folder whose root was removed, or that leads out of the roots, went back to the roots.
        m_securePath = read.path;
        // The path was assigned directly, since going through setSecurePath would start another
        // read. The crumbs use the roots captured with this read, so they match its listing.
        m_secureBar->setCrumbs(roots, m_securePath);
        showSecureListing(std::move(read.listing));
    });
}

void FoldersPage::showSecureListing(SecureListing listing)
{
    // An empty listing wins over the view mode. The cast gives the branches a common type, since
    // the grid and table pointers do not convert to each other.
    QWidget* const shown = listing.isEmpty()                        ? m_secureEmpty
                           : m_secureMode == SecureViewMode::icons ? static_cast<QWidget*>(m_grid)
                                                                   : m_table;
    // An unchanged listing keeps the table's selection and the grid's scroll position.
    if (listing == m_listing && m_stack->currentWidget() == shown)
        return;
    // Stored even when empty, because performSecureAction builds its play queues from it and the
    // next answer is compared with it.
    m_listing = std::move(listing);
    if (shown == m_secureEmpty) {
        m_stack->setCurrentWidget(m_secureEmpty);
        return;
    }
    // Only the view about to be shown is filled, and before it comes to the front, so rows of an
    // earlier folder do not appear for a moment. After a switch between icons and details the
    // listing may be equal, but the current widget differs, so the new view still gets its rows.
    if (shown == m_grid) {
        m_grid->setListing(m_listing.folders, m_listing.tracks, m_listing.documents);
        m_stack->setCurrentWidget(m_grid);
    } else {
        m_table->setListing(m_listing.folders, m_listing.tracks, m_listing.documents, m_listing.sizes);
        m_stack->setCurrentWidget(m_table);
    }
}

void FoldersPage::setSecureViewMode(SecureViewMode mode)
{
    // Stored first, because reloadTree chooses between the tree and the browser by it.
    m_secureMode = mode;
    m_secureBar->setMode(mode);
    reloadTree();
}

void FoldersPage::setSecurePath(std::optional<QString> path)
{
    // The path is taken as it comes. The read that follows may answer with a different one, which
    // then replaces it.
    m_securePath = std::move(path);
    reloadTree();
}

void FoldersPage::performSecureAction(const SecureRowAction& action)
{
    // An action queued in the turn Secure Mode closed must not open a private file afterwards.
    if (!m_services.secure->isActive())
        return;
    if (const auto* folder = std::get_if<OpenFolder>(&action)) {
        setSecurePath(folder->path); // the read checks it
        return;
    }
    // What was listed may have been swapped for a link out of the roots since: the rows are
    // checked again off this thread, and the action follows their answer while the mode is
    // still on.
    QList<Track> queue;
    QString chosen;
    if (const auto* audio = std::get_if<PlayAudio>(&action)) {
        queue = m_listing.audioTracks();
        chosen = audio->track.id;
    } else if (const auto* video = std::get_if<PlayVideo>(&action)) {
        queue = m_listing.videoTracks();
        chosen = video->track.id;
    } else if (const auto* document = std::get_if<OpenDocument>(&action)) {
        chosen = document->path;
    } else {
        return;
    }
    // The chosen item is normally in the queue as well, hence the removal of duplicates. A
    // document has no queue, so its path is the only one asked about.
    QStringList asked{chosen};
    for (const Track& track : std::as_const(queue))
        asked << track.id;
    asked.removeDuplicates();
    ++m_secureChecks;
    // The roots are gathered afresh, so the check goes by those of now and not of when the listing
    // was made. The queue is captured by value because m_listing may be replaced before the answer
    // arrives.
    SecureListing::withinRoots(treeRoots(), asked, this, [this, action, queue](const QSet<QString>& within) mutable {
        --m_secureChecks;
        if (!m_services.secure->isActive())
            return;
        // Trimmed before the start position is worked out. With A, B and C queued, C chosen and B
        // no longer within the roots, the queue becomes A, C and playing starts at index 1, not 2.
        queue.removeIf([&](const Track& track) { return !within.contains(track.id); });
        if (const auto* audio = std::get_if<PlayAudio>(&action)) {
            const auto chosen = std::find_if(queue.cbegin(), queue.cend(), [&](const Track& track) { return track.id == audio->track.id; });
            if (chosen != queue.cend() && m_services.player)
                MusicActions::of(*m_services.player).play(std::vector<Track>(queue.cbegin(), queue.cend()), chosen - queue.cbegin());
        } else if (const auto* video = std::get_if<PlayVideo>(&action)) {
            // The video is handed over apart from the queue, so trimming the queue does not cover
            // it and it needs its own test.
            if (m_services.hooks.playVideo && within.contains(video->track.id))
                m_services.hooks.playVideo(video->track, queue);
        } else if (const auto* document = std::get_if<OpenDocument>(&action)) {
            if (m_services.openDocument && within.contains(document->path))
                m_services.openDocument(document->path);
        }
    });
}

QString FoldersPage::shownContent() const
{
    if (m_stack->currentWidget() == m_view)
        return QStringLiteral("tree");
    if (m_stack->currentWidget() == m_grid)
        return QStringLiteral("secure-icons");
    if (m_stack->currentWidget() == m_table)
        return QStringLiteral("secure-details");
    if (m_stack->currentWidget() == m_secureEmpty)
        return QStringLiteral("secure-empty");
    return m_stack->currentWidget() == m_secureHidden ? QStringLiteral("secure-hidden") : QStringLiteral("empty");
}

void FoldersPage::playerChanged()
{
    if (!m_services.player)
        return;
    const std::optional<Track> current = m_services.player->currentTrack();
    const std::optional<QString> currentID = current ? std::optional<QString>(current->id) : std::nullopt;
    // The model must know the current track before placeBars runs, which takes the id from the
    // model and not from the player.
    m_model->setCurrent(currentID, m_services.player->isPlaying());
    m_bars->setAnimating(m_services.player->isPlaying());
    // Scrolls only when the track itself changes, so pausing or resuming leaves the list where the
    // user put it. The id is noted even while the page is hidden, since showEvent reveals the
    // track without looking at it.
    if (currentID != m_shownCurrentID) {
        m_shownCurrentID = currentID;
        if (isVisible())
            revealCurrentTrack();
    }
    placeBars();
}

void FoldersPage::revealCurrentTrack()
{
    if (!m_services.player)
        return;
    const std::optional<Track> current = m_services.player->currentTrack();
    if (!current)
        return;
    const QStringList roots = m_services.secure->isActive()
                                  ? (m_services.secureRoots ? m_services.secureRoots() : QStringList())
                                  : m_services.library->watchedFolders();
    // rowOf finds only rows on show, so the folders above the track have to be opened before its
    // row can be looked up.
    m_services.viewState->expand(FolderNode::ancestorPaths(current->id, roots));
    // After the newly opened folders have their rows.
    QTimer::singleShot(0, this, [this, id = current->id] {
        // There may still be no row, for instance when the track lies outside the roots or a
        // folder was closed in the meantime; the list then stays put.
        if (const int row = m_model->rowOf(id); row >= 0)
            m_view->scrollTo(m_model->index(row), QAbstractItemView::PositionAtCenter);
    });
}

void FoldersPage::placeBars()
{
    const std::optional<QString>& currentID = m_model->currentTrackID();
    const int row = currentID ? m_model->rowOf(*currentID) : -1;
    // Without a current track, or with its folder closed, the rectangle stays empty and the badge
    // is hidden, as it is when the row is scrolled out of view.
    const QRect rowRect = row >= 0 ? m_view->visualRect(m_model->index(row)) : QRect();
    if (rowRect.isEmpty() || !m_view->viewport()->rect().intersects(rowRect)) {
        m_barsBadge->hide();
        return;
    }
    const QRect tile = FolderRowDelegate::artworkRect(rowRect, m_model->row(row).depth);
    // QRect::right() is the last pixel inside, so 1 is added to get the edge, and 3 more let the
    // badge stick out. For a 28 wide tile at x = 40, right() is 67 and the badge goes to 68 + 3 −
    // 17 = 54, covering 54 to 70.
    m_barsBadge->move(tile.right() + 1 + 3 - BarsBadge::kSide, tile.bottom() + 1 + 3 - BarsBadge::kSide);
    m_barsBadge->show();
}

void FoldersPage::keepShownPictures()
{
    QSet<QString> shown;
    const QRect area = m_view->viewport()->rect();
    // Starts at the row under the viewport's top corner and goes down until a row begins below the
    // area, so the cost depends on the rows on screen and not on the size of the library. Past the
    // last row the model returns an invalid index, which ends the loop.
    for (QModelIndex index = m_view->indexAt(area.topLeft() + QPoint(1, 1)); index.isValid();
         index = m_model->index(index.row() + 1)) {
        if (m_view->visualRect(index).top() > area.bottom())
            break;
        if (const Track* track = m_model->row(index.row()).track)
            shown.insert(track->id);
    }
    m_pictures->forgetAllBut(shown);
}

bool FoldersPage::eventFilter(QObject* watched, QEvent* event)
{
    // A filter sees the event before the viewport handles it, when the rows still have their old
    // layout. The work therefore waits for the next turn of the event loop, and the event itself
    // is passed on.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        QTimer::singleShot(0, this, [this] {
            placeBars();
            keepShownPictures();
        });
    }
    return QWidget::eventFilter(watched, event);
}

FolderRowContext FoldersPage::rowContext()
{
    FolderRowContext context;
    if (m_services.player)
        context.music = MusicActions::of(*m_services.player);
    // A pointer into this page's own services, and moveToVault below captures the page, so a
    // context and what is built from it must not be used after the page is gone.
    context.hooks = &m_services.hooks;
    if (m_services.editTags)
        context.editTags = [edit = m_services.editTags](const Track& track) { edit({track}); };
    context.secureModeActive = m_services.secure->isActive();
    // Left empty when no move can be offered; menuForRow clears it in the same way for single
    // rows.
    if (offersVaultMoves()) {
        context.moveToVault = [this](const QString& path) { offerVaultMove({path}); };
    }
    return context;
}

QList<MenuEntry> FoldersPage::menuForRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const FolderTreeModel::Row& entry = m_model->row(row);
    FolderRowContext context = rowContext();
    // The vault itself and what already lies in it are never offered a move into it.
    const QString path = entry.isFolder() ? entry.folder->id : entry.track->id;
    // The row's own path as the library holds it: nothing of its disk is read here.
    if (context.moveToVault) {
        // mountPath() can be dereferenced because rowContext sets moveToVault only after
        // offersVaultMoves has answered true. Both sides are cleaned, so a trailing slash does not
        // hide that the row is the vault itself.
        const QString mount = *m_services.hooks.vault->mountPath();
        if (QDir::cleanPath(path) == QDir::cleanPath(mount) || vault_moves::spelledInsideVault(path, mount))
            context.moveToVault = {};
    }
    return entry.isFolder() ? folder_rows::folderMenu(*entry.folder, context)
                            : folder_rows::trackMenu(*entry.folder, *entry.track, context);
}

void FoldersPage::activateRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const FolderTreeModel::Row& entry = m_model->row(row);
    if (entry.isFolder()) {
        // Toggling may make the model rebuild its rows, which leaves entry dangling, so nothing
        // may read it after this call.
        m_services.viewState->toggle(entry.folder->id);
        return;
    }
    // Copies: playing may rebuild the tree under the row.
    const FolderNode folder = *entry.folder;
    const Track track = *entry.track;
    folder_rows::activateTrack(folder, track, rowContext());
}

void FoldersPage::showMenu(const QPoint& position)
{
    const QModelIndex index = m_view->indexAt(position);
    if (!index.isValid())
        return;
    const QList<MenuEntry> entries = menuForRow(index.row());
    if (entries.isEmpty())
        return;
    // popup() returns while the menu is still open, so the menu lives on the heap and deletes
    // itself when it closes.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(menu, entries);
    menu->popup(m_view->viewport()->mapToGlobal(position));
}

void FoldersPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The list has a transparent background, so what is painted here shows behind its rows.
    olvex::OlvexBackdrop::paint(painter, rect(), this);
}

} // namespace varnel
