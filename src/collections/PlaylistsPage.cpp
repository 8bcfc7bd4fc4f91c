/*
 * Shows the playlists page and turns user actions and drops into calls on PlaylistsModel. Edits go
 * to the model, whose signals bring control back to refresh(), which rebuilds the list, the detail
 * and the visible stack page from the model and m_selectedID. A drop takes a longer path:
 * acceptDrop() queues it, a worker finds its folders, handleAnsweredDrops() releases drops in
 * order, and handleDrop() makes one playlist of the loose files and passes the folders to
 * readNextFolder(). Workers only read the file system; the queues, counters and widgets belong to
 * the main thread.
 */
#include "collections/PlaylistsPage.h"

#include "collections/PlaylistsModel.h"
#include "library/LibraryDisplay.h"
#include "library/MediaFiles.h"
#include "library/SecureModeState.h"
#include "platform/UnjoinedPool.h"
#include "secure/SecureHiddenNotice.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexDivider.h"
#include "sharedui/OlvexEmptyState.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStackedWidget>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace varnel {
namespace {

// Lists a dropped folder's media files in media-file order (on a worker thread).
QStringList listFolder(const QString& folder)
{
    QStringList files = collectMediaFiles({folder});
    std::sort(files.begin(), files.end(), mediaFileOrder);
    return files;
}

// The dropped paths that are folders, a link to a folder counting as one (on a worker thread:
// each is a stat on a disk that may not answer). A path that can't be read is no folder.
QStringList foldersAmong(const QStringList& paths)
{
    QStringList folders;
    for (const QString& path : paths)
        if (QFileInfo(path).isDir())
            folders << path;
    return folders;
}

// Drops read the user's disks, which may stop answering: a pool nobody waits for at quit.
unjoined_pool::Pool* dropReaders()
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("playlist-drop-reading"), 4);
    return pool;
}

} // namespace

PlaylistsPage::PlaylistsPage(PlaylistsModel& playlists, SecureModeState& secure, Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_playlists(playlists)
    , m_secure(secure)
    , m_hooks(std::move(hooks))
{
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new QStackedWidget(this);
    layout->addWidget(m_content);

    // refresh() picks the stack's pages by number, so the order they are added in is fixed: 0 is
    // the notice shown in secure mode, 1 the list with the detail, 2 the empty state.
    m_content->addWidget(new SecureHiddenNotice(QStringLiteral("playlists"), m_content));

    auto* split = new QWidget(m_content);
    auto* splitLayout = new QHBoxLayout(split);
    splitLayout->setContentsMargins(0, 0, 0, 0);
    splitLayout->setSpacing(0);
    auto* column = new QWidget(split);
    column->setFixedWidth(260);
    // A plain QWidget paints its palette's window colour only with auto-fill on. Alpha 36 of 255
    // is about 14 % black, so the backdrop shows through.
    column->setAutoFillBackground(true);
    QPalette columnPalette = column->palette();
    columnPalette.setColor(QPalette::Window, QColor(0, 0, 0, 36));
    column->setPalette(columnPalette);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(14, 10, 14, 10);
    QFont headerFont = olvex::withTabularDigits(olvex::olvexFont(10.5, QFont::Black));
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    headerRow->addWidget(
        olvex::plainLabel(QStringLiteral("PLAYLISTS"), headerFont, olvex::OlvexTheme::textSecondary(column), column));
    headerRow->addStretch(1);
    auto* plus = new QToolButton(column);
    plus->setAutoRaise(true);
    plus->setIcon(QIcon(QPixmap::fromImage(olvex::OlvexIcons::render(olvex::OlvexSymbol("plus"), {11, 11},
                                                                       olvex::OlvexTheme::accent(this), devicePixelRatio()))));
    plus->setToolTip(QStringLiteral("New playlist"));
    plus->setAccessibleName(QStringLiteral("New playlist"));
    headerRow->addWidget(plus);
    columnLayout->addLayout(headerRow);
    m_status = new QLabel(column);
    m_status->setWordWrap(true);
    m_status->setContentsMargins(14, 0, 14, 0);
    m_status->setFont(olvex::textStyleFont(olvex::OlvexTextStyle::caption2));
    olvex::setTextColor(m_status, olvex::OlvexTheme::danger(this));
    columnLayout->addWidget(m_status);
    m_list = new QListWidget(column);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSpacing(1);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; padding: 8px; }"
                                         " QListWidget::item { padding: 6px 9px; border-radius: 8px; }"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    columnLayout->addWidget(m_list, 1);
    splitLayout->addWidget(column);
    splitLayout->addWidget(olvex::olvexDivider(Qt::Vertical, 0.35, split));
    PlaylistDetail::Actions detailActions;
    detailActions.play = [this](const QList<Track>& tracks, qsizetype index, bool isVideo) {
        if (m_hooks.play)
            m_hooks.play(tracks, index, isVideo);
    };
    m_detail = new PlaylistDetail(m_playlists, std::move(detailActions), split);
    splitLayout->addWidget(m_detail, 1);
    m_content->addWidget(split);

    auto* empty = new QWidget(m_content);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(14);
    emptyLayout->addStretch(1);
    auto* emptyState = new olvex::OlvexEmptyState(
        QStringLiteral("No playlists yet"), olvex::OlvexSymbol("music.note.list"),
        QStringLiteral("Make one here, drop music or a folder from Files onto this page, or save Up Next as a playlist."),
        empty);
    emptyLayout->addWidget(emptyState, 0, Qt::AlignHCenter);
    auto* create = new olvex::OlvexButton(QStringLiteral("New Playlist…"), olvex::OlvexButtonStyle::primary, empty);
    emptyLayout->addWidget(create, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_content->addWidget(empty);

    // The pill is a child of the page but in no layout, so placePill() has to position it by hand
    // and raise() keeps it above the stack.
    m_pill = new QLabel(QStringLiteral("Reading folder…"), this);
    m_pill->setFont(olvex::textStyleFont(olvex::OlvexTextStyle::caption));
    m_pill->setStyleSheet(QStringLiteral("QLabel { background: rgba(60,60,60,220); border-radius: 12px; padding: 7px 12px; }"));
    m_pill->hide();

    connect(plus, &QToolButton::clicked, this, &PlaylistsPage::startNewPlaylist);
    connect(create, &QAbstractButton::clicked, this, &PlaylistsPage::startNewPlaylist);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // toUuid() yields a value before select() runs, which matters because the refresh it
        // causes deletes this item.
        select(item->data(Qt::UserRole).toUuid());
    });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QListWidgetItem* item = m_list->itemAt(at);
        if (!item)
            return;
        // The menu's actions keep the id, not the item: a refresh while the menu is open deletes
        // the list's items.
        const QUuid id = item->data(Qt::UserRole).toUuid();
        auto* menu = new QMenu(this);
        // popup() below returns at once, so the menu has to outlive this handler and delete itself
        // when closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Play"), this, [this, id] {
            if (const auto playlist = m_playlists.collection().playlist(id))
                playPlaylist(*playlist);
        });
        menu->addAction(QStringLiteral("Rename…"), this, [this, id] { startRename(id); });
        menu->addAction(QStringLiteral("Delete"), this, [this, id] { deletePlaylist(id); });
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(&m_playlists, &PlaylistsModel::collectionChanged, this, &PlaylistsPage::refresh);
    connect(&m_playlists, &PlaylistsModel::statusMessageChanged, this, &PlaylistsPage::refresh);
    connect(&m_secure, &SecureModeState::isActiveChanged, this, &PlaylistsPage::refresh);
    // The model loaded, and may have set a status message, before these connections existed, so
    // the first fill is made by hand.
    refresh();
}

int PlaylistsPage::shownContent() const
{
    return m_content->currentIndex();
}

// A deleted or never chosen selection falls back to the first playlist; m_selectedID itself is
// left as it is. The result is a copy, so it stays valid while the collection changes.
std::optional<Playlist> PlaylistsPage::selectedPlaylist() const
{
    const PlaylistCollection& collection = m_playlists.collection();
    if (m_selectedID) {
        if (auto chosen = collection.playlist(*m_selectedID))
            return chosen;
    }
    if (collection.playlists.isEmpty())
        return std::nullopt;
    return collection.playlists.first();
}

void PlaylistsPage::select(const QUuid& id)
{
    m_selectedID = id;
    refresh();
}

// Rebuilds everything from the model, so it can be called after any change. One save can bring it
// here twice, for the collection and for the status message.
void PlaylistsPage::refresh()
{
    const std::optional<QString>& status = m_playlists.statusMessage();
    m_status->setText(status.value_or(QString()));
    m_status->setVisible(status.has_value());
    const PlaylistCollection& collection = m_playlists.collection();
    // Secure mode wins over the other two states. The list and detail behind the notice are still
    // brought up to date, so they are right when it ends.
    if (m_secure.isActive())
        m_content->setCurrentIndex(0);
    else
        m_content->setCurrentIndex(collection.playlists.isEmpty() ? 2 : 1);

    const std::optional<Playlist> selected = selectedPlaylist();
    m_list->clear();
    for (const Playlist& playlist : collection.playlists) {
        auto* item = new QListWidgetItem(playlist.name + u'\n' + QString::number(playlist.trackIDs.size())
                                             + QStringLiteral(" tracks"),
                                         m_list);
        item->setData(Qt::UserRole, playlist.id);
        const bool highlighted = selected && selected->id == playlist.id;
        item->setFont(olvex::olvexFont(12, highlighted ? QFont::DemiBold : QFont::Normal));
        if (highlighted) {
            QColor fill = olvex::OlvexTheme::accent(this);
            fill.setAlphaF(0.14);
            item->setBackground(fill);
        }
    }
    // With no playlist left the detail keeps the last one it was given, out of sight behind the
    // empty state or the notice.
    if (selected)
        m_detail->show(*selected, m_hooks.libraryTrack);
}

void PlaylistsPage::startNewPlaylist()
{
    if (!m_hooks.askName)
        return;
    const std::optional<QString> name = m_hooks.askName(QStringLiteral("New Playlist"), QStringLiteral("Create"), QString());
    // No name means no playlist, but a blank name goes on to create(), which turns it into "New
    // Playlist".
    if (!name)
        return;
    const Playlist made = m_playlists.create(*name, {});
    select(made.id);
}

void PlaylistsPage::startRename(const QUuid& id)
{
    const std::optional<Playlist> playlist = m_playlists.collection().playlist(id);
    if (!playlist || !m_hooks.askName)
        return;
    const std::optional<QString> name = m_hooks.askName(QStringLiteral("Rename Playlist"), QStringLiteral("Rename"), playlist->name);
    if (!name)
        return;
    // Editing through collection() neither saves nor signals, so save() must follow. The model's
    // clock keeps this stamp in line with those of its other edits.
    m_playlists.collection().rename(id, *name, m_playlists.now());
    m_playlists.save();
}

void PlaylistsPage::deletePlaylist(const QUuid& id)
{
    m_playlists.collection().remove(id);
    m_playlists.save();
}

void PlaylistsPage::playPlaylist(const Playlist& playlist)
{
    const std::optional<PlayBatch> batch = preferredPlayBatch(PlaylistsModel::tracks(playlist, m_hooks.libraryTrack));
    if (batch && m_hooks.play)
        m_hooks.play(batch->tracks, 0, batch->isVideo);
}

bool PlaylistsPage::acceptDrop(const QList<QUrl>& urls)
{
    if (m_secure.isActive() || urls.isEmpty())
        return false;
    QStringList paths;
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths << path;
    }
    if (paths.isEmpty())
        return true;
    // The serial finds the drop again when its answer comes; its place in m_drops can't, since
    // that shifts as earlier drops are taken out.
    const quint64 serial = m_nextDropSerial++;
    m_drops.append(PendingDrop{serial, paths, std::nullopt});
    // The watcher goes with the page, so an answer for a page that is gone is dropped.
    auto* watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        for (PendingDrop& drop : m_drops)
            if (drop.serial == serial)
                drop.folders = watcher->result();
        handleAnsweredDrops();
    });
    // Set after connecting, so that a quick answer can't finish unheard. The worker gets its own
    // copy of the paths.
    watcher->setFuture(dropReaders()->run([paths] { return foldersAmong(paths); }));
    return true;
}

// A later drop whose answer came first waits for the earlier ones, so playlists keep drop order.
void PlaylistsPage::handleAnsweredDrops()
{
    // The test is for an answer, not for a filled list: a drop without folders answers with an
    // empty list and still goes through. If drop 1 answers before drop 0, the loop stops at 0;
    // when 0 answers, both are handled, 0 first.
    while (!m_drops.isEmpty() && m_drops.first().folders) {
        const PendingDrop drop = m_drops.takeFirst();
        handleDrop(drop.paths, *drop.folders);
    }
}

void PlaylistsPage::handleDrop(const QStringList& paths, const QStringList& folders)
{
    QStringList loose;
    for (const QString& path : paths) {
        if (!folders.contains(path))
            loose << path;
    }
    if (!loose.isEmpty()) {
        // The parent folder of the first loose file names the playlist: /Music/Live/a.mp3 gives
        // "Live". A file directly in the root has no such name, hence the fallback.
        QString name = QFileInfo(QFileInfo(loose.first()).absolutePath()).fileName();
        if (name.isEmpty())
            name = QStringLiteral("New Playlist");
        makePlaylist(name, loose);
    }
    if (!folders.isEmpty()) {
        m_foldersToRead += folders;
        // Counts folders queued or being read, while m_foldersToRead holds only those waiting. Two
        // folders make it 2; the first leaves the queue at once, yet the count drops to 1 only
        // after its turn at making a playlist.
        m_foldersBeingRead += int(folders.size());
        placePill();
        m_pill->show();
        m_pill->raise();
        // A running reader takes the new folders from the queue itself; starting another would
        // read two at a time and break the order.
        if (!m_readerRunning)
            readNextFolder();
    }
}

// One folder at a time, in drop order: each is listed on a worker thread, and its playlist is
// made back on the main thread before the next folder starts.
void PlaylistsPage::readNextFolder()
{
    if (m_foldersToRead.isEmpty()) {
        m_readerRunning = false;
        return;
    }
    m_readerRunning = true;
    const QString folder = m_foldersToRead.takeFirst();
    auto* watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher, folder] {
        watcher->deleteLater();
        makePlaylist(QFileInfo(folder).fileName(), watcher->result());
        // With overlapping drops the pill stays until the last folder is done.
        if (--m_foldersBeingRead == 0)
            m_pill->hide();
        readNextFolder();
    });
    watcher->setFuture(dropReaders()->run([folder] { return listFolder(folder); }));
}

void PlaylistsPage::makePlaylist(const QString& name, const QStringList& paths)
{
    // Loose files come in drop order, so the sort is needed for them; a folder's list is already
    // sorted.
    QStringList sorted = paths;
    std::sort(sorted.begin(), sorted.end(), mediaFileOrder);
    const QDateTime now = m_hooks.now();
    QList<Track> tracks;
    tracks.reserve(sorted.size());
    for (const QString& path : std::as_const(sorted)) {
        // A file the library doesn't know still gets a track of its own, so playlists can be made
        // from files outside the library.
        const std::optional<Track> known = m_hooks.libraryTrack ? m_hooks.libraryTrack(path) : std::nullopt;
        tracks.append(known ? *known : standaloneTrack(path, now));
    }
    if (const std::optional<Playlist> made = m_playlists.makeFromFolder(name, tracks))
        select(made->id);
}

void PlaylistsPage::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the drop only if the drag was accepted before. Secure mode is tested again in
    // acceptDrop(), as it may start during the drag.
    if (event->mimeData()->hasUrls() && !m_secure.isActive())
        event->acceptProposedAction();
}

void PlaylistsPage::dropEvent(QDropEvent* event)
{
    if (acceptDrop(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PlaylistsPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    olvex::OlvexBackdrop::paint(painter, rect(), this);
}

void PlaylistsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePill();
}

void PlaylistsPage::placePill()
{
    // The size must be settled first, as both coordinates depend on it: a pill 140 wide on a page
    // 800 wide goes to x = (800 - 140) / 2 = 330, with its lower edge 14 above the page's.
    m_pill->adjustSize();
    m_pill->move((width() - m_pill->width()) / 2, height() - m_pill->height() - 14);
}

} // namespace varnel
