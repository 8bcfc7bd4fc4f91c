/*
 * Shows one playlist as a header with a Play button over either an empty notice or a list of
 * entries. show() copies the playlist, resolves its paths to tracks and refills the rows, whose
 * data the delegate paints. Playing uses the tracks resolved then and hands them to the play
 * action. Removing and dragging go by position to the playlists model, so the rows must stay in
 * step with the playlist's order.
 */
#include "collections/PlaylistDetail.h"

#include "collections/PlaylistSummary.h"
#include "collections/PlaylistsModel.h"
#include "library/AudioDecodeTier.h"
#include "library/LibraryDisplay.h"
#include "platform/NumberText.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexEmptyState.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace varnel {
namespace {

// Numbered above Qt::UserRole to stay clear of Qt's own roles. show() writes them and the delegate
// reads them; a role left unset, such as the duration of an entry outside the library, reads as an
// empty string or false.
enum Role { kTitle = Qt::UserRole + 1, kSubtitle, kDuration, kInLibrary, kIsVideo };

// Paints an entry row: number, kind icon, title over subtitle, duration; dimmed outside the
// library.
class EntryRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), 36};
    }

    // Lays the row out from both ends: number and icon in fixed columns on the left, the duration
    // on the right, and title and subtitle in what remains. The base class's painting is not
    // called, so the selection has to be drawn here as well.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QWidget* view = option.widget;
        painter->save();
        // Set before anything is drawn, so it dims the whole row, selection included; restore()
        // keeps it from carrying over to the next row.
        if (!index.data(kInLibrary).toBool())
            painter->setOpacity(0.55);
        if (option.state & QStyle::State_Selected) {
            QColor fill = olvex::OlvexTheme::accent(view);
            fill.setAlphaF(0.10);
            painter->fillRect(option.rect, fill);
        }
        const QRectF row = QRectF(option.rect).adjusted(16, 2, -16, -2);
        const QColor secondary = olvex::OlvexTheme::textSecondary(view);
        const QFont small = olvex::withTabularDigits(olvex::olvexFont(10.5));
        painter->setFont(small);
        painter->setPen(secondary);
        painter->drawText(QRectF(row.left(), row.top(), 22, row.height()), Qt::AlignVCenter | Qt::AlignRight,
                          QString::number(index.row() + 1));
        const bool video = index.data(kIsVideo).toBool();
        const QRectF icon(row.left() + 32, row.center().y() - 6, 12, 12);
        olvex::OlvexIcons::paint(*painter, icon, video ? QString(olvex::OlvexSymbol("film")) : QString(olvex::OlvexSymbol("music.note")),
                                 video ? olvex::OlvexTheme::accent(view) : secondary);
        double right = row.right();
        const QString duration = index.data(kDuration).toString();
        if (!duration.isEmpty()) {
            const QFont mono = olvex::olvexFont(11, QFont::Normal, olvex::OlvexFontDesign::monospaced);
            painter->setFont(mono);
            // The 2 extra pixels keep rounding from clipping the text.
            const double width = QFontMetricsF(mono).horizontalAdvance(duration) + 2;
            painter->drawText(QRectF(right - width, row.top(), width, row.height()), Qt::AlignVCenter | Qt::AlignRight,
                              duration);
            right -= width + 6;
        }
        // For a row 400 wide at x 0, the content runs from 16 to 384 and the icon ends at 60, so
        // the text starts at 70 and is 314 wide. A duration measuring 30 moves `right` to 346 and
        // leaves 276. The lower bound of 0 covers very narrow views.
        const QRectF text(icon.right() + 10, row.top() + 2, std::max(0.0, right - icon.right() - 10), row.height() - 4);
        const QFont titleFont = olvex::olvexFont(12, QFont::Medium);
        painter->setFont(titleFont);
        painter->setPen(olvex::OlvexTheme::text(view));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                          QFontMetricsF(titleFont).elidedText(index.data(kTitle).toString(), Qt::ElideRight, text.width()));
        painter->setFont(small);
        painter->setPen(secondary);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                          QFontMetricsF(small).elidedText(index.data(kSubtitle).toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
};

} // namespace

PlaylistDetail::PlaylistDetail(PlaylistsModel& playlists, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_playlists(playlists)
    , m_actions(std::move(actions))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, QColor(0, 0, 0, 26));
    header->setPalette(headerPalette);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 10, 16, 10);
    headerLayout->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_name = new QLabel(header);
    m_name->setFont(olvex::olvexFont(15, QFont::Bold));
    m_summary = new QLabel(header);
    m_summary->setFont(olvex::olvexFont(11));
    olvex::setTextColor(m_summary, olvex::OlvexTheme::textSecondary(this));
    titles->addWidget(m_name);
    titles->addWidget(m_summary);
    headerLayout->addLayout(titles);
    headerLayout->addStretch(1);
    m_play = new olvex::OlvexButton(QStringLiteral("Play"), olvex::OlvexButtonStyle::primary, header);
    headerLayout->addWidget(m_play);
    layout->addWidget(header);

    // The order of the pages matters: show() and showsEmptyNotice() take index 0 as the notice and
    // index 1 as the list.
    m_body = new QStackedWidget(this);
    m_body->addWidget(new olvex::OlvexEmptyState(
        QStringLiteral("Empty playlist"), olvex::OlvexSymbol("music.note.list"),
        QStringLiteral("Drop a folder here from Files, or right-click a folder in the Library and choose “Save Folder as "
                       "Playlist”. Songs and videos both belong."),
        m_body));
    m_entries = new QListWidget(m_body);
    m_entries->setFrameShape(QFrame::NoFrame);
    m_entries->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    m_entries->setItemDelegate(new EntryRowDelegate(m_entries));
    m_entries->setDragDropMode(QAbstractItemView::InternalMove);
    m_entries->setContextMenuPolicy(Qt::CustomContextMenu);
    m_body->addWidget(m_entries);
    layout->addWidget(m_body, 1);

    connect(m_play, &QAbstractButton::clicked, this, &PlaylistDetail::playAll);
    connect(m_entries, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { playEntry(m_entries->row(item)); });
    connect(m_entries, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A click below the last row gives an invalid index, whose row is -1.
        const int row = m_entries->indexAt(at).row();
        if (row < 0)
            return;
        auto* menu = new QMenu(this);
        // popup() returns at once, so the menu can't be a local variable; it deletes itself when
        // closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Remove from Playlist"), this, [this, row] { removeEntry(row); });
        menu->popup(m_entries->viewport()->mapToGlobal(at));
    });
    // A drag inside the list: the rows have moved in the view; the model takes the same move.
    connect(m_entries->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int destination) {
                if (m_filling)
                    return;
                QSet<qsizetype> positions;
                for (int row = start; row <= end; ++row)
                    positions.insert(row);
                // Qt counts the destination in the list before the move, as Playlist::moveTracks
                // does, so it passes through unchanged: row 0 dragged behind row 2 arrives as
                // start 0, end 0, destination 3.
                moveEntries(positions, destination);
            });
}

bool PlaylistDetail::showsEmptyNotice() const
{
    return m_body->currentIndex() == 0;
}

void PlaylistDetail::show(const Playlist& playlist, const PlaylistsModel::LibraryLookup& library)
{
    m_playlist = playlist;
    // Holds one element for each path, in the same order, empty where the library has no such
    // track. The rows below and playEntry() index it by playlist position.
    m_entryTracks = PlaylistsModel::entryTracks(playlist, library);
    QList<Track> found;
    for (const std::optional<Track>& track : std::as_const(m_entryTracks)) {
        if (track)
            found.append(*track);
    }
    // Without the gaps, this list serves the summary, the Play button and the queues; its indexes
    // are not playlist positions.
    m_libraryTracks = filterPlayableTracks(found);

    m_name->setText(playlist.name);
    m_summary->setText(playlistSummaryText(playlist, m_libraryTracks));
    m_play->setEnabled(!m_libraryTracks.isEmpty());
    // While this is set, the handler for moved rows ignores what it hears, so a refill is never
    // written back as a user's drag.
    m_filling = true;
    m_entries->clear();
    for (qsizetype position = 0; position < playlist.trackIDs.size(); ++position) {
        const QString& path = playlist.trackIDs.at(position);
        const std::optional<Track>& track = m_entryTracks.at(position);
        // Passing the list as parent appends the item, so row numbers equal playlist positions,
        // even when a path appears twice.
        auto* item = new QListWidgetItem(m_entries);
        const bool video = track && decode_tier::isVideoFile(track->id);
        item->setData(kInLibrary, track.has_value());
        item->setData(kIsVideo, video);
        if (!track) {
            // With no track to ask, the file name from the stored path is all there is to show.
            item->setData(kTitle, QFileInfo(path).fileName());
            item->setData(kSubtitle, QStringLiteral("Not in library"));
        } else {
            item->setData(kTitle, track->title);
            item->setData(kSubtitle, video ? QFileInfo(track->id).fileName() : track->artist + QStringLiteral(" — ") + track->album);
            item->setData(kDuration, formatDuration(track->durationSeconds));
        }
        // The title sits in a custom role that only the delegate knows, so assistive tools need it
        // here.
        item->setData(Qt::AccessibleTextRole, item->data(kTitle));
    }
    m_filling = false;
    m_body->setCurrentIndex(playlist.trackIDs.isEmpty() ? 0 : 1);
}

void PlaylistDetail::playAll()
{
    if (const std::optional<PlayBatch> batch = preferredPlayBatch(m_libraryTracks); batch && m_actions.play)
        m_actions.play(batch->tracks, 0, batch->isVideo);
}

// Entries outside the library do nothing. The start index comes from the queue and not from
// `position`: in a playlist of a, a missing file and b, b is at position 2, but the list without
// gaps has at most two tracks.
void PlaylistDetail::playEntry(qsizetype position)
{
    if (position < 0 || position >= m_entryTracks.size() || !m_entryTracks.at(position))
        return;
    if (const std::optional<KindQueue> queue = sameKindQueue(*m_entryTracks.at(position), m_libraryTracks);
        queue && m_actions.play)
        m_actions.play(queue->queue, queue->index, queue->isVideo);
}

// Goes by position, so only the chosen entry goes when a path appears twice. The collection's edit
// changes memory only, hence the save() after it.
void PlaylistDetail::removeEntry(qsizetype position)
{
    m_playlists.collection().removeTrack(position, m_playlist.id, m_playlists.now());
    m_playlists.save();
}

// Leaves the rows alone, as a drag has already moved them in the view.
void PlaylistDetail::moveEntries(const QSet<qsizetype>& positions, qsizetype destination)
{
    m_playlists.moveTracks(m_playlist.id, positions, destination);
}

} // namespace varnel
