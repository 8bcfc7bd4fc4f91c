/*
 * Lays out the header buttons and the queue list, and turns clicks into calls on the player or the
 * playlists. The list is fed by an UpNextModel that follows the player, so nothing here updates
 * rows after an action. Button states are worked out again by refreshButtons on each model reset
 * and each change of Secure Mode. Clearing and saving first ask through the hooks, which the
 * constructor fills with dialogs where the caller gave none.
 */
#include "pages/UpNextPane.h"

#include "pages/QueuePlaylistCreator.h"
#include "pages/QueueRowDelegate.h"
#include "pages/UpNextModel.h"
#include "playback/PlayerModel.h"
#include "secure/SecureMode.h"
#include "sharedui/OlvexConfirmDialog.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnel {
namespace {

constexpr double kHeaderFontSize = 10.5;

bool askClearQueue(QWidget* parent)
{
    olvex::OlvexConfirmation confirmation;
    confirmation.title = QStringLiteral("Clear Up Next?");
    confirmation.message = QStringLiteral("Stops playback and empties the queue — it will not come back on the next "
                                          "launch. Your files, playlists and ratings are untouched.");
    confirmation.confirmTitle = QStringLiteral("Clear Queue");
    confirmation.destructive = true;
    return olvex::OlvexConfirmDialog::ask(parent, confirmation);
}

// Cancel gives no value, while Save with nothing typed gives an empty string; callers must tell
// the two apart.
std::optional<QString> askName(QWidget* parent)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Save Queue as Playlist"));
    dialog.setLabelText(QStringLiteral("Save Queue as Playlist"));
    dialog.setTextValue(QString());
    dialog.setOkButtonText(QStringLiteral("Save"));
    dialog.setCancelButtonText(QStringLiteral("Cancel"));
    dialog.setWindowModality(Qt::WindowModal);
    // QInputDialog has no placeholder setting of its own, so it is set on the line edit inside, if
    // one is found.
    if (auto* field = dialog.findChild<QLineEdit*>())
        field->setPlaceholderText(QStringLiteral("Name"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace

UpNextPane::UpNextPane(PlayerModel& player, QueuePlaylistCreator* playlists, SecureMode& secure, UpNextHooks hooks,
                       QWidget* parent)
    : QWidget(parent)
    , m_player(player)
    , m_playlists(playlists)
    , m_secure(secure)
    , m_hooks(std::move(hooks))
{
    // Empty hooks get the dialogs here, so clearQueue and saveQueue can call them without a check.
    if (!m_hooks.confirmClear)
        m_hooks.confirmClear = askClearQueue;
    if (!m_hooks.askPlaylistName)
        m_hooks.askPlaylistName = askName;
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(16, 10, 16, 10);
    QFont heading = olvex::withTabularDigits(olvex::olvexFont(kHeaderFontSize, QFont::Black));
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    const QColor secondary = olvex::OlvexTheme::textSecondary(this);
    header->addWidget(olvex::plainLabel(QStringLiteral("UP NEXT"), heading, secondary, this));
    header->addStretch(1);

    auto* clear = new QToolButton(this);
    // Copied from the heading so both share size and weight; only the letter spacing is narrowed,
    // from 1 to 0.6.
    QFont clearFont = heading;
    clearFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    clear->setFont(clearFont);
    clear->setText(QStringLiteral("Clear"));
    clear->setAutoRaise(true);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setToolTip(QStringLiteral("Empty this queue and stop playback"));
    // The colour is written with its alpha part, so a translucent theme colour stays translucent
    // in the style sheet.
    clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }").arg(secondary.name(QColor::HexArgb)));
    connect(clear, &QToolButton::clicked, this, &UpNextPane::clearQueue);
    header->addWidget(clear);
    m_clear = clear;

    auto* save = new QToolButton(this);
    save->setAutoRaise(true);
    save->setCursor(Qt::PointingHandCursor);
    save->setIconSize(QSize(12, 12));
    save->setIcon(QIcon(QPixmap::fromImage(olvex::OlvexIcons::render(olvex::OlvexSymbol("square.and.arrow.down"), QSizeF(12, 12),
                                                                      olvex::OlvexTheme::accent(this), 2))));
    save->setAccessibleName(QStringLiteral("Save as playlist"));
    save->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(save, &QToolButton::clicked, this, &UpNextPane::saveQueue);
    header->addWidget(save);
    m_save = save;
    column->addLayout(header);

    m_model = new UpNextModel(player, this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is made its parent to have it
    // deleted along with the list.
    m_list->setItemDelegate(new QueueRowDelegate(m_list));
    // Every row is the same height, so long queues lay out without measuring each row.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setMouseTracking(true);
    m_list->setSpacing(0);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport and the list stay unpainted so that the tint drawn in paintEvent shows behind
    // the rows.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // A model row is the queue index itself, so it goes to the player unchanged.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { m_player.playQueueItem(index.row()); });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& point) {
        // For a scroll area Qt gives this point in viewport coordinates, so indexAt takes it as it
        // is and the menu's place is mapped from the viewport, not from the list.
        const QModelIndex index = m_list->indexAt(point);
        if (!index.isValid())
            return;
        QMenu menu(this);
        const int row = index.row();
        menu.addAction(QStringLiteral("Remove from Queue"), this, [this, row] { removeRow(row); });
        menu.exec(m_list->viewport()->mapToGlobal(point));
    });
    auto* listMargins = new QVBoxLayout();
    listMargins->setContentsMargins(8, 0, 8, 8);
    listMargins->addWidget(m_list);
    column->addLayout(listMargins, 1);

    // A reset is enough to listen to: the queue turns empty or non-empty only with a new set of
    // items, and moves of the current row don't affect the buttons.
    connect(m_model, &QAbstractItemModel::modelReset, this, &UpNextPane::refreshButtons);
    connect(&secure, &SecureMode::isActiveChanged, this, &UpNextPane::refreshButtons);
    refreshButtons();
}

// Clear depends on the queue alone; Save also needs Secure Mode to be off. With five items and
// Secure Mode on, Clear is enabled while Save is disabled and its tip gives the reason. Without
// playlists Save is hidden and its other states don't matter.
void UpNextPane::refreshButtons()
{
    const bool hasItems = !m_player.queue().isEmpty();
    m_clear->setEnabled(hasItems);
    if (!m_playlists) {
        m_save->setVisible(false);
        return;
    }
    const bool secure = m_secure.isActive();
    m_save->setEnabled(hasItems && !secure);
    m_save->setToolTip(olvex::plainToolTip(secure ? QString::fromUtf8(kSecureSaveTip) : QStringLiteral("Save this queue as a playlist")));
}

void UpNextPane::clearQueue()
{
    // Tested before asking, so an empty queue never brings up the question.
    if (m_player.queue().isEmpty())
        return;
    if (m_hooks.confirmClear(this))
        m_player.clearQueue();
}

void UpNextPane::saveQueue()
{
    // The same conditions that disable or hide the button, repeated because saveQueue can be
    // called directly.
    if (!m_playlists || m_player.queue().isEmpty() || m_secure.isActive())
        return;
    const std::optional<QString> name = m_hooks.askPlaylistName(this);
    // The answer may come after Secure Mode was entered while the dialog was open.
    if (!name || m_secure.isActive())
        return;
    // Collected after the dialog closes, so the playlist gets the queue as it stands when the name
    // is given, not when Save was clicked. Order is kept, and a file queued twice gives its id
    // twice.
    QStringList ids;
    ids.reserve(m_player.queue().count());
    for (const Track& track : m_player.queue().items)
        ids << track.id;
    m_playlists->create(*name, ids);
}

void UpNextPane::removeRow(int row)
{
    m_player.removeFromQueue(row);
}

void UpNextPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Black at 14 percent: 255 * 0.14 is 35.7, rounded to an alpha of 36.
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.14)));
}

} // namespace varnel
