/*
 * Lays out a folder bar, a filter row, a status line and a stack that shows either the song table
 * or an empty state. The library holds the filter text: typing goes to it, and its change signal
 * comes back to narrow the model and refresh the page. Track and Secure Mode changes reload the
 * model's source first, then refreshContent picks what to show from the row count. Playing, menus
 * and ratings start from the visible rows, with track ids linking a click to the list being
 * played. Scrolling and model resets trim the picture store to the rows in view.
 */
#include "pages/SongsPage.h"

#include "library/AudioDecodeTier.h"
#include "library/LibraryModel.h"
#include "pages/LibraryFolderBar.h"
#include "pages/RowPictures.h"
#include "pages/TagEditSheet.h"
#include "pages/SongsModel.h"
#include "pages/SongsRowDelegate.h"
#include "secure/SecureModeLink.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexEmptyState.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnel {

using namespace olvex;

namespace {

// The window-modal "New Playlist" alert with its Name field.
void askNameInDialog(QWidget* parent, std::function<void(const QString& name)> create)
{
    // The dialog opens without blocking and so outlives this call; it deletes itself when closed.
    // The selected signal comes just on acceptance, so cancelling never calls create.
    auto* dialog = new QInputDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("New Playlist"));
    dialog->setLabelText(QString());
    dialog->setTextValue(QString());
    dialog->setOkButtonText(QStringLiteral("Create"));
    dialog->setCancelButtonText(QStringLiteral("Cancel"));
    // The dialog has no accessor for its line edit, so it is looked up among the children. The
    // setters above have already made it build its widgets.
    if (auto* field = dialog->findChild<QLineEdit*>())
        field->setPlaceholderText(QStringLiteral("Name"));
    // With parent as the context object, the callback is dropped if the parent is destroyed first.
    QObject::connect(dialog, &QInputDialog::textValueSelected, parent, std::move(create));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
}

} // namespace

SongsPage::SongsPage(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    // Functions passed in by the caller win. The default is filled in once here, so the menu can
    // call it without a check.
    if (!m_services.askPlaylistName)
        m_services.askPlaylistName = askNameInDialog;
    if (!m_services.editTags) {
        // Secure Mode is read when the sheet is opened, not when the page is built, so the rescan
        // hook goes along just with sheets opened while the mode is on.
        m_services.editTags = [this](const QList<Track>& tracks) {
            TagEditSheet::Services sheet;
            sheet.library = m_services.library;
            if (m_services.secure->isActive())
                sheet.afterRun = m_services.hooks.secureRescan;
            TagEditSheet::present(tracks, std::move(sheet), this);
        };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new LibraryFolderBar(*m_services.library, *m_services.secure, m_services.hooks, LibraryFolderBar::defaultPicker(), this);
    layout->addWidget(m_bar);

    auto* filterRow = new QWidget(this);
    // A plain child widget does not paint its palette's window colour unless this is set.
    filterRow->setAutoFillBackground(true);
    QPalette rowPalette = filterRow->palette();
    rowPalette.setColor(QPalette::Window, QColor(0, 0, 0, int(0.12 * 255)));
    filterRow->setPalette(rowPalette);
    auto* filterLayout = new QHBoxLayout(filterRow);
    filterLayout->setContentsMargins(16, 7, 16, 7);
    filterLayout->setSpacing(8);
    auto* glass = new QLabel(filterRow);
    glass->setPixmap(QPixmap::fromImage(
        OlvexIcons::render(OlvexSymbol("magnifyingglass"), QSizeF(13, 13), OlvexTheme::textSecondary(this), devicePixelRatio())));
    filterLayout->addWidget(glass);
    m_filter = new QLineEdit(filterRow);
    m_filter->setFrame(false);
    m_filter->setPlaceholderText(QStringLiteral("Filter by title, artist, album or genre"));
    m_filter->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // The query may predate the page, so the field starts with it. The signals are connected
    // further down, so this sets off nothing.
    m_filter->setText(m_services.library->filterQuery());
    filterLayout->addWidget(m_filter, 1);
    m_clear = new QToolButton(filterRow);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(QIcon(QPixmap::fromImage(OlvexIcons::render(OlvexSymbol("xmark.circle.fill"), QSizeF(13, 13),
                                                                 OlvexTheme::textSecondary(this), devicePixelRatio()))));
    m_clear->setToolTip(QStringLiteral("Clear filter"));
    m_clear->setAccessibleName(QStringLiteral("Clear filter"));
    m_clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    filterLayout->addWidget(m_clear);
    layout->addWidget(filterRow);

    m_status = plainLabel(QString(), olvexFont(11), OlvexTheme::danger(this), this);
    m_status->setContentsMargins(16, 5, 16, 5);
    layout->addWidget(m_status);

    // Created without a parent; addLayout hands it to the page's layout, and the widgets added to
    // it become children of the page.
    m_stack = new QStackedLayout;
    layout->addLayout(m_stack, 1);
    m_emptyHolder = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(m_emptyHolder);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_emptyHolder);

    // A store passed in stays the caller's; one made here is owned by the page.
    m_pictures = m_services.pictures ? m_services.pictures : new RowPictures(RowPictures::sharedSources(), this);
    m_model = new SongsModel(this);
    m_table = new QTableView(this);
    // The model must be set before the header is configured below: per-column resize modes need
    // the sections to exist.
    m_table->setModel(m_model);
    m_table->setSortingEnabled(false);
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->verticalHeader()->hide();
    // Every row keeps the delegate's height, whatever its contents.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(SongsRowDelegate::kRowHeight);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setMouseTracking(true);
    m_table->setWordWrap(false);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets the backdrop drawn in paintEvent show through behind the rows.
    m_table->setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
    QHeaderView* header = m_table->horizontalHeader();
    // Relies on the enum order: Title to Genre are consecutive and share the width left over by
    // the fixed columns.
    for (int column = SongsModel::Title; column <= SongsModel::Genre; ++column)
        header->setSectionResizeMode(column, QHeaderView::Stretch);
    // Rating must hold five 11-pixel stars with four 1-pixel gaps, 59 in all, plus the delegate's
    // 6-pixel padding on both sides: 71 of the 96.
    const std::pair<int, int> fixedWidths[] = {{SongsModel::Time, 64}, {SongsModel::Rating, 96}, {SongsModel::Plays, 48}};
    for (const auto& [column, width] : fixedWidths) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, width);
    }
    // The delegate keeps references to the model and the pictures. The table does not take
    // ownership of a delegate, so the page is its parent.
    auto* delegate = new SongsRowDelegate(*m_model, *m_pictures, this);
    m_table->setItemDelegate(delegate);
    m_stack->addWidget(m_table);

    connect(delegate, &SongsRowDelegate::starClicked, this, &SongsPage::clickStar);
    connect(delegate, &SongsRowDelegate::artworkClicked, this, [this](int row) { playFromTrack(m_model->track(row).id); });
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            playFromTrack(m_model->track(index.row()).id);
    });
    connect(m_table, &QTableView::customContextMenuRequested, this, &SongsPage::showMenu);
    // Scrolling and a reset both change which rows are in view, so both trim the stored pictures.
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, &SongsPage::keepShownPictures);
    connect(m_model, &QAbstractItemModel::modelReset, this, &SongsPage::keepShownPictures);
    // Repaints the whole viewport, since the picture's row is not looked up. The overload without
    // arguments has to be named because update has several.
    connect(m_pictures, &RowPictures::pictureChanged, m_table->viewport(), qOverload<>(&QWidget::update));

    // textEdited fires for typing but not for setText, so writing the library's query back into
    // the field below cannot loop.
    connect(m_filter, &QLineEdit::textEdited, m_services.library, &LibraryModel::setFilterQuery);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_services.library->setFilterQuery(QString()); });
    connect(m_services.library, &LibraryModel::filterQueryChanged, this, [this] {
        // setText moves the cursor to the end. Skipping it when the texts agree lets the user go
        // on typing in the middle of the field.
        if (m_filter->text() != m_services.library->filterQuery())
            m_filter->setText(m_services.library->filterQuery());
        // The filter goes in before the refresh, which decides by the model's row count.
        m_model->setFilter(m_services.library->filterQuery());
        refreshContent();
    });
    connect(m_services.library, &LibraryModel::audioTracksChanged, this, &SongsPage::reloadSource);
    // The rows come from the audio tracks alone, but the empty state's wording also depends on
    // whether the library has tracks of any kind, so a refresh is enough here.
    connect(m_services.library, &LibraryModel::tracksChanged, this, &SongsPage::refreshContent);
    // A rating or play count is updated in its row. When the model refuses because a sort or
    // filter text changed, the whole source is set again.
    connect(m_services.library, &LibraryModel::trackChanged, this, [this](const Track& track) {
        // The library's rows are listed only outside Secure Mode.
        if (!m_services.secure->isActive() && !m_model->updateTrack(track))
            reloadSource();
    });
    connect(m_services.library, &LibraryModel::statusMessageChanged, this, &SongsPage::refreshContent);
    // Entering or leaving Secure Mode swaps the entire source, so it needs a reload and not just a
    // refresh.
    connect(m_services.secure, &SecureModeLink::changed, this, &SongsPage::reloadSource);
    // The model gets the existing query before its first source, so the page opens already
    // narrowed.
    m_model->setFilter(m_services.library->filterQuery());
    reloadSource();
}

QList<Track> SongsPage::sourceTracks(bool secureActive, const QList<Track>& privateTracks, const QList<Track>& audioTracks)
{
    if (!secureActive)
        return audioTracks;
    // Private tracks can include files that are not audio; those are left out by their id, and the
    // rest keep their order. The library's list above is passed on as it is.
    QList<Track> music;
    for (const Track& track : privateTracks)
        if (decode_tier::isAudioFile(track.id))
            music.append(track);
    return music;
}

void SongsPage::reloadSource()
{
    m_model->setSource(sourceTracks(m_services.secure->isActive(), m_services.secure->tracks(), m_services.library->audioTracks()));
    refreshContent();
}

// Must run after the model has its new source or filter, because the row count chooses between the
// table and the empty state.
void SongsPage::refreshContent()
{
    const QString query = m_services.library->filterQuery();
    // The button follows the raw text, while the empty title below uses the trimmed text. With a
    // query of two spaces and no rows, the button shows and the title still says the library is
    // empty.
    m_clear->setVisible(!query.isEmpty());
    const std::optional<QString> status = m_services.library->statusMessage();
    m_status->setText(status.value_or(QString()));
    // Visibility follows whether there is a message, so without one the line takes no space.
    m_status->setVisible(status.has_value());
    if (m_model->rowCount() > 0) {
        m_stack->setCurrentWidget(m_table);
        return;
    }
    // With no music behind a blank filter the library is empty of songs, whatever else it has.
    const bool noMatches = !m_services.library->tracks().isEmpty() && !query.trimmed().isEmpty();
    const QString title = noMatches ? QStringLiteral("No matches for “") + query + QStringLiteral("”")
                                    : QStringLiteral("Library is empty");
    // The empty state is rebuilt when its title differs, which includes each new unmatched query
    // because the title quotes it. Other refreshes, such as a status change, keep the existing
    // widget.
    if (!m_empty || m_empty->titleLabel()->text() != title) {
        // Deleting the widget also takes it out of the holder's layout; on the first pass the
        // pointer is null and nothing happens.
        delete m_empty;
        m_empty = noMatches ? new OlvexEmptyState(title, OlvexSymbol("magnifyingglass"),
                                                  QStringLiteral("Try a shorter search, or clear the filter."), m_emptyHolder)
                            : new OlvexEmptyState(title, OlvexSymbol("music.note.house"),
                                                  QStringLiteral("Add folders above — Varnel scans them in place; nothing is "
                                                                 "copied or imported."),
                                                  m_emptyHolder);
        m_emptyHolder->layout()->addWidget(m_empty);
    }
    m_stack->setCurrentWidget(m_emptyHolder);
}

QString SongsPage::emptyTitle() const
{
    // The empty widget is kept after the table comes back, so its existence alone does not mean
    // that it shows.
    return m_stack->currentWidget() == m_emptyHolder && m_empty ? m_empty->titleLabel()->text() : QString();
}

// Hands over the whole visible list with a start position, so playback can go on past the chosen
// row. In rows A, B, C, the id of C gives start 2. No id, or one no longer visible, starts at 0.
void SongsPage::playFromTrack(const std::optional<QString>& trackID)
{
    const QList<Track>& rows = m_model->rows();
    // Calling an empty std::function throws, so an unset play action ends here, as does an empty
    // table.
    if (rows.isEmpty() || !m_services.music.play)
        return;
    qint64 start = 0;
    if (trackID) {
        for (qsizetype index = 0; index < rows.size(); ++index) {
            if (rows[index].id == *trackID) {
                start = index;
                break;
            }
        }
    }
    m_services.music.play(std::vector<Track>(rows.begin(), rows.end()), start);
}

QStringList SongsPage::idsInRowOrder(const QSet<QString>& ids) const
{
    // A set has no order of its own, so the rows are walked instead. Ids hidden by the filter drop
    // out.
    QStringList ordered;
    for (const Track& track : m_model->rows())
        if (ids.contains(track.id))
            ordered << track.id;
    return ordered;
}

QList<Track> SongsPage::visibleTracks(const QSet<QString>& ids) const
{
    QList<Track> tracks;
    for (const Track& track : m_model->rows())
        if (ids.contains(track.id))
            tracks << track;
    return tracks;
}

QSet<QString> SongsPage::menuTargets(int row) const
{
    // Covers both -1 for a click below the rows and a row past the end.
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const QString clicked = m_model->track(row).id;
    QSet<QString> selected;
    // Works on ids because the menu's actions do. With A and B selected, a right click on B gives
    // both, while one on C gives C alone and leaves the selection as it was.
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        selected.insert(m_model->track(index.row()).id);
    return selected.contains(clicked) ? selected : QSet<QString>{clicked};
}

QList<MenuEntry> SongsPage::menuFor(const QSet<QString>& ids)
{
    // Table order throughout; several rows play from the first of them.
    const QList<Track> tracks = visibleTracks(ids);
    // With no ids this stays empty, and Play then starts the visible list from the top. The queue
    // actions loop over nothing in that case.
    const std::optional<QString> first = tracks.isEmpty() ? std::nullopt : std::optional<QString>(tracks.first().id);
    QList<MenuEntry> menu;
    // Keeps just the id and looks it up when chosen, so it plays the list visible at that moment.
    // The other entries carry copies of the tracks or ids from when the menu was built.
    menu << MenuEntry::item(QStringLiteral("Play"), [this, first] { playFromTrack(first); });
    menu << MenuEntry::item(QStringLiteral("Play Next"), [next = m_services.music.playNext, tracks] {
        // Each goes straight after the current item: handing them over last to first keeps
        // the table order.
        for (qsizetype index = tracks.size() - 1; index >= 0; --index)
            next(tracks[index]);
    });
    menu << MenuEntry::item(QStringLiteral("Add to Queue"), [add = m_services.music.addToQueue, tracks] {
        for (const Track& track : tracks)
            add(track);
    });
    if (m_services.editTags)
        menu << MenuEntry::item(QStringLiteral("Edit Tags…"), [edit = m_services.editTags, tracks] {
            if (!tracks.isEmpty())
                edit(tracks);
        });
    const LibraryPageHooks& hooks = m_services.hooks;
    // Private tracks are never offered for playlists, so the submenu is left out while Secure Mode
    // is on.
    if (hooks.offersPlaylists() && !m_services.secure->isActive()) {
        const QStringList trackIDs = idsInRowOrder(ids);
        QList<MenuEntry> playlists;
        const QList<PlaylistChoice> choices = hooks.playlists();
        for (const PlaylistChoice& choice : choices)
            playlists << MenuEntry::item(
                choice.name, [add = hooks.addToPlaylist, id = choice.id, trackIDs] { add(id, trackIDs); }, true);
        // The divider is needed just when there are playlists above it to set apart.
        if (!choices.isEmpty())
            playlists << MenuEntry::divider();
        if (hooks.createPlaylist)
            playlists << MenuEntry::item(QStringLiteral("New Playlist…"), [this, create = hooks.createPlaylist, trackIDs] {
                // The name arrives after the menu has closed, so the inner callback owns copies of
                // the create function and the ids.
                m_services.askPlaylistName(this, [create, trackIDs](const QString& name) { create(name, trackIDs); });
            });
        menu << MenuEntry::submenu(QStringLiteral("Add to Playlist"), playlists);
    }
    return menu;
}

void SongsPage::clickStar(int row, int star)
{
    // Private tracks are not in the library's database: their stars only show.
    if (m_services.secure->isActive() || row < 0 || row >= m_model->rowCount())
        return;
    // A copy, not a reference: setting the rating can come back through trackChanged and rewrite
    // this row while the call is still running.
    const Track track = m_model->track(row);
    // Clicking star 4 on a track rated 4 gives 0 and clears it; clicking star 2 gives 2. The row
    // is not changed here but follows the library's change signal.
    m_services.library->setRating(SongsModel::ratingAfterClick(track.rating, star), track);
}

void SongsPage::showMenu(const QPoint& position)
{
    // The table reports the position in viewport coordinates, which indexAt expects and which are
    // mapped to the screen from the viewport below.
    const QModelIndex index = m_table->indexAt(position);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(menu, menuFor(menuTargets(index.isValid() ? index.row() : -1)));
    // popup returns at once, so the menu deletes itself on closing.
    menu->popup(m_table->viewport()->mapToGlobal(position));
}

void SongsPage::keepShownPictures()
{
    QSet<QString> shown;
    const QRect area = m_table->viewport()->rect();
    // No row at the top edge means that there are no rows in view; the set then stays empty and
    // every stored picture is let go.
    const int first = m_table->rowAt(area.top());
    if (first >= 0) {
        // No row at the bottom edge means that the list ends above it. Five rows of 38 pixels fill
        // 190 of a 400-pixel viewport, so the last row becomes 4.
        const int last = m_table->rowAt(area.bottom());
        for (int row = first; row <= (last < 0 ? m_model->rowCount() - 1 : last); ++row)
            shown.insert(m_model->track(row).id);
    }
    m_pictures->forgetAllBut(shown);
}

void SongsPage::paintEvent(QPaintEvent*)
{
    // Painted under the children; the transparent table and the faintly tinted filter row let it
    // show.
    QPainter painter(this);
    OlvexBackdrop::paint(painter, rect(), this);
}

} // namespace varnel
