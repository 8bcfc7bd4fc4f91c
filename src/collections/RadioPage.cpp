/*
 * Shows the radio's station list with a form for adding a stream address, an import of list files,
 * and a line for notes and save problems. The page keeps no stations of its own: every action goes
 * to the radio player, whose changed signal leads to refresh(), which rebuilds the row looks that
 * the row delegate then paints from. Imported files are read on a worker and their results are
 * queued, so they reach the radio in the order asked. The looks and the list items must stay in
 * step, because an item's row number is its index into the looks.
 */
#include "collections/RadioPage.h"

#include "collections/RadioPlayer.h"
#include "platform/UnjoinedPool.h"
#include "pages/PlayingBars.h"
#include "playback/PlayerModel.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexDivider.h"
#include "sharedui/OlvexEmptyState.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"
#include "sharedui/OlvexTokens.h"
#include "sharedui/OlvexWrappedText.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QVBoxLayout>

namespace varnel {
namespace {

// Also sets the painting room: rowRect() takes 1 px off the top and bottom, and the text block
// another 7 at each end, which leaves 28 px for the name and the subtitle.
constexpr int kRowHeight = 44;

// Shown only while the EQ is off and no note is waiting; refreshNote() makes that choice.
const QString kTip = QStringLiteral("Tip: the Effects workspace's EQ applies to these streams — it's switched off right now.");

QLineEdit* inputField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setFont(olvex::olvexFont(12));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,15); border: none; border-radius: 8px;"
                                        " padding: 7px 10px; }"));
    return field;
}

// Paints a station row from the page's looks (the item's row is the look's index).
class StationRowDelegate final : public QStyledItemDelegate {
public:
    // The view doesn't take ownership of a delegate, so the page is made its parent. That also
    // means the reference kept here can't outlive the page. QObject wants a non-const parent,
    // hence the cast; painting only reads the page.
    explicit StationRowDelegate(const RadioPage& page)
        : QStyledItemDelegate(const_cast<RadioPage*>(&page))
        , m_page(page)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The height must be the same for every row, since the list is set to uniform item sizes
        // and may measure just one of them.
        return {option.rect.width(), kRowHeight};
    }

    // The playing bars, centred where the row's icon goes.
    void updateEditorGeometry(QWidget* widget, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The widget keeps its own size and only its centre is moved, so the bars are not
        // stretched over the whole row as an ordinary editor would be.
        QRect place(QPoint(), widget->size());
        place.moveCenter(iconRect(option.rect).toAlignedRect().center());
        widget->setGeometry(place);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& looks = m_page.rowLooks();
        // A paint can come for an item that has no look, so the row is checked against the looks
        // before it is used as an index.
        if (index.row() < 0 || size_t(index.row()) >= looks.size())
            return;
        const RadioRowLook& look = looks[size_t(index.row())];
        const QWidget* view = option.widget;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF row = rowRect(option.rect);
        if (look.isCurrent) {
            QColor fill = olvex::OlvexTheme::accent(view);
            fill.setAlphaF(0.12);
            QPainterPath shape;
            shape.addRoundedRect(row, 8, 8);
            painter->fillPath(shape, fill);
        }
        const QColor secondary = olvex::OlvexTheme::textSecondary(view);
        const QColor accent = olvex::OlvexTheme::accent(view);
        const QRectF icon = iconRect(option.rect);
        // The current row's icon is the PlayingBars widget the page sets on it.
        if (!look.isCurrent) {
            const QString symbol = look.isLivePlaylist ? QString(olvex::OlvexSymbol("dot.radiowaves.left.and.right"))
                                                       : QString(olvex::OlvexSymbol("antenna.radiowaves.left.and.right"));
            olvex::OlvexIcons::paint(*painter, icon, symbol, secondary);
        }
        // `right` is the edge still free for text and moves left past each mark drawn. In an item
        // 300 px wide starting at 0, the row spans 8 to 292 and `right` starts at 282; a star
        // takes 271 to 282 and leaves 265. Without a star the EQ badge moves up to the edge
        // itself.
        double right = row.right() - 10;
        if (look.isFavourite) {
            const QRectF star(right - 11, row.center().y() - 5.5, 11, 11);
            olvex::OlvexIcons::paint(*painter, star, olvex::OlvexSymbol("star.fill"), QColor(255, 204, 0));
            right = star.left() - 6;
        }
        if (look.showsEQ) {
            QFont badge = olvex::withTabularDigits(olvex::olvexFont(10.5, QFont::Black));
            badge.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
            painter->setFont(badge);
            painter->setPen(accent);
            const double width = QFontMetricsF(badge).horizontalAdvance(QStringLiteral("EQ")) + 2;
            painter->drawText(QRectF(right - width, row.top(), width, row.height()), Qt::AlignVCenter | Qt::AlignRight,
                              QStringLiteral("EQ"));
            right -= width + 6;
        }
        // Measured from the icon's place even on the current row, where no icon is painted, so the
        // text doesn't shift when a station starts. In the 300 px example the icon spans 18 to 32
        // and the text starts at 42.
        const double textLeft = icon.right() + 10;
        // In a very narrow list the marks can pass the text's start; the width then stops at 0
        // instead of going negative.
        const QRectF text(textLeft, row.top() + 7, std::max(0.0, right - textLeft), row.height() - 14);
        const QFont nameFont = olvex::olvexFont(12, look.isCurrent ? QFont::DemiBold : QFont::Normal);
        const QFont subtitleFont = olvex::withTabularDigits(olvex::olvexFont(10.5));
        painter->setFont(nameFont);
        painter->setPen(olvex::OlvexTheme::text(view));
        // Name and subtitle share one rectangle, one aligned to its top and the other to its
        // bottom, and each is elided to the width left by the marks.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                          QFontMetricsF(nameFont).elidedText(look.name, Qt::ElideRight, text.width()));
        painter->setFont(subtitleFont);
        painter->setPen(secondary);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                          QFontMetricsF(subtitleFont).elidedText(look.subtitle, Qt::ElideRight, text.width()));
        painter->restore();
    }

private:
    static QRectF rowRect(const QRect& itemRect) { return QRectF(itemRect).adjusted(8, 1, -8, -1); }
    // Shared by paint() and updateEditorGeometry(), so the bars appear exactly where the painted
    // icon would have been.
    static QRectF iconRect(const QRect& itemRect)
    {
        const QRectF row = rowRect(itemRect);
        return {row.left() + 10, row.center().y() - 7, 14, 14};
    }

    const RadioPage& m_page;
};

} // namespace

RadioPage::RadioPage(RadioPlayer& radio, PlayerModel& player, Hooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_radio(radio)
    , m_player(player)
    , m_hooks(std::move(hooks))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_banner = new QLabel(QStringLiteral("Private session — nothing is written to disk, and this world has its own stations."), this);
    m_banner->setWordWrap(true);
    m_banner->setFont(olvex::withTabularDigits(olvex::olvexFont(10.5)));
    const QColor gold = olvex::OlvexSemantic::gold.color(this);
    // The colour is written into the style sheet as numbers, so it is the one that held when the
    // page was built.
    m_banner->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,26); padding: 7px 14px; }")
                                .arg(gold.name())
                                .arg(gold.red())
                                .arg(gold.green())
                                .arg(gold.blue()));
    layout->addWidget(m_banner);

    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 12, 12, 12);
    headerLayout->setSpacing(8);
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(8);
    m_name = inputField(QStringLiteral("Station name (optional)"), header);
    m_name->setFixedWidth(180);
    m_url = inputField(QStringLiteral("Stream URL — http(s), .mp3/.aac/.m3u8"), header);
    m_add = new olvex::OlvexButton(QStringLiteral("Add"), olvex::OlvexButtonStyle::secondary, header);
    auto* import = new olvex::OlvexButton(QStringLiteral("Import List…"), olvex::OlvexButtonStyle::tertiary, header);
    addRow->addWidget(m_name);
    addRow->addWidget(m_url, 1);
    addRow->addWidget(m_add);
    addRow->addWidget(import);
    headerLayout->addLayout(addRow);
    m_saveProblem = new olvex::OlvexWrappedText(header);
    m_saveProblem->setFont(olvex::withTabularDigits(olvex::olvexFont(10.5)));
    olvex::setTextColor(m_saveProblem, olvex::OlvexTheme::danger(this));
    m_saveProblem->hide();
    headerLayout->addWidget(m_saveProblem);
    m_noteLine = new QLabel(header);
    m_noteLine->setWordWrap(true);
    m_noteLine->setFont(olvex::withTabularDigits(olvex::olvexFont(10.5)));
    QPalette notePalette = m_noteLine->palette();
    notePalette.setColor(QPalette::WindowText, olvex::OlvexTheme::textSecondary(this));
    m_noteLine->setPalette(notePalette);
    headerLayout->addWidget(m_noteLine);
    layout->addWidget(header);
    layout->addWidget(olvex::olvexDivider(Qt::Horizontal, 0.4, this));

    // The order of the two pages matters: the empty state is index 0 and the list index 1, which
    // refresh() and showsEmptyState() rely on.
    m_body = new QStackedWidget(this);
    m_body->addWidget(new olvex::OlvexEmptyState(
        QStringLiteral("No stations yet"), olvex::OlvexSymbol("dot.radiowaves.left.and.right"),
        QStringLiteral("Paste a stream URL above, or import an .m3u/.pls station list. These play through Varnel's own "
                       "engine — so the EQ, effects and sleep timer all apply."),
        m_body));
    m_list = new QListWidget(m_body);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new StationRowDelegate(*this));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    // The button follows the same address check that addStation() makes, so it is enabled only for
    // text that would be accepted.
    connect(m_url, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_add->setEnabled(RadioStation::streamURL(text).has_value()); });
    // Return works even while the Add button is disabled, which is why addStation() checks the
    // address again itself.
    connect(m_url, &QLineEdit::returnPressed, this, &RadioPage::addStation);
    connect(m_add, &QAbstractButton::clicked, this, &RadioPage::addStation);
    connect(import, &QAbstractButton::clicked, this, [this] {
        // A missing hook counts as a cancelled choice.
        const QStringList chosen = m_hooks.chooseListFiles ? m_hooks.chooseListFiles(this) : QStringList();
        if (!chosen.isEmpty()) // cancelled: nothing to import, and the note stays
            importLists(chosen);
    });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { activateRow(m_list->row(item)); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int row = m_list->indexAt(at).row();
        // A click below the last row gives row -1, and no menu is shown.
        if (row < 0)
            return;
        QMenu* menu = rowMenu(row, this);
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });
    connect(&m_radio, &RadioPlayer::changed, this, &RadioPage::refresh);
    // Of what the page shows, only the note line reads the player, so a transport change doesn't
    // rebuild the rows.
    connect(&m_player, &TransportSource::transportChanged, this, &RadioPage::refreshNote);
    // The field starts empty and has sent no textChanged yet, so the button's first state is set
    // by hand.
    m_add->setEnabled(false);
    refresh();
}

bool RadioPage::showsEmptyState() const
{
    return m_body->currentIndex() == 0;
}

PlayingBars* RadioPage::playingBars() const
{
    return m_bars;
}

// Brings everything shown in line with the radio. The order matters: looks first, then the item
// count, then the bars, which need both the look of the current row and an item to sit on.
void RadioPage::refresh()
{
    m_banner->setVisible(m_hooks.secureActive && m_hooks.secureActive());
    const QList<RadioStation>& stations = m_radio.stations();
    m_looks.clear();
    m_looks.reserve(size_t(stations.size()));
    for (const RadioStation& station : stations)
        m_looks.push_back(radioRowLook(station, m_radio));
    // Items are added or removed only at the end and otherwise reused, since they hold no station
    // data of their own. Going from 5 stations to 3 deletes the last two. takeItem() hands over
    // ownership, so the item must be deleted here.
    while (m_list->count() > stations.size())
        delete m_list->takeItem(m_list->count() - 1);
    while (m_list->count() < stations.size())
        m_list->addItem(new QListWidgetItem);
    // The items have no display text because the delegate paints the names; this gives assistive
    // tools something to read.
    for (int row = 0; row < m_list->count(); ++row)
        m_list->item(row)->setData(Qt::AccessibleTextRole, m_looks[size_t(row)].name);
    placePlayingBars();
    // The looks live outside the item model, so the view can't know they changed and must be told
    // to repaint.
    m_list->viewport()->update();
    m_body->setCurrentIndex(stations.isEmpty() ? 0 : 1);
    const QString problem = m_radio.saveProblem().value_or(QString());
    if (m_saveProblem->text() != problem)
        m_saveProblem->setText(problem);
    m_saveProblem->setHidden(problem.isEmpty());
    refreshNote();
}

QString RadioPage::saveProblemText() const
{
    // Asks isHidden() and not isVisible(), so the text is also reported while the page itself
    // isn't on screen.
    return m_saveProblem->isHidden() ? QString() : m_saveProblem->text();
}

// Keeps one bars widget on the current station's row, or none when no row is current. If the bars
// sit on row 2 and row 0 becomes current, the old widget is removed and a new one is set on row 0.
// If the row stays the same, the widget is kept and only its motion is updated.
void RadioPage::placePlayingBars()
{
    const auto current = std::find_if(m_looks.cbegin(), m_looks.cend(), [](const RadioRowLook& look) { return look.isCurrent; });
    const int row = current == m_looks.cend() ? -1 : int(current - m_looks.cbegin());
    // The view drops the bars itself when their row goes; only bars still on a row are theirs.
    QListWidgetItem* holder = m_barsRow >= 0 && m_barsRow < m_list->count() ? m_list->item(m_barsRow) : nullptr;
    const bool attached = m_bars && holder && m_list->itemWidget(holder) == m_bars;
    if (attached && m_barsRow == row) {
        m_bars->setAnimating(current->barsMoving);
        return;
    }
    if (attached) {
        // The view deletes a removed item widget later, not at once, so it is hidden first to keep
        // it from showing until then.
        m_bars->hide();
        m_list->removeItemWidget(holder); // deletes them
    }
    m_bars = nullptr;
    m_barsRow = row;
    if (row < 0)
        return;
    m_bars = new PlayingBars(current->barsMoving);
    m_list->setItemWidget(m_list->item(row), m_bars);
}

// A note from the last import wins over the EQ tip. With neither, the line is hidden and takes no
// room.
void RadioPage::refreshNote()
{
    QString text;
    if (m_note)
        text = *m_note;
    else if (!m_player.effects().eqEnabled)
        text = kTip;
    if (m_noteLine->text() != text)
        m_noteLine->setText(text);
    m_noteLine->setVisible(!text.isEmpty());
}

void RadioPage::addStation()
{
    const std::optional<QString> address = RadioStation::streamURL(m_url->text());
    // The typed text is left in place, so the user can correct it.
    if (!address)
        return;
    const QString typedName = m_name->text();
    RadioStation station = RadioStation::make(*address, typedName);
    // A station without a name of its own is listed under its address.
    if (station.name.isEmpty())
        station.name = *address;
    const bool listed = std::any_of(m_radio.stations().cbegin(), m_radio.stations().cend(),
                                    [&station](const RadioStation& known) { return known.id == station.id; });
    // An address already in the list adds nothing, yet the fields are still cleared as after a
    // successful add.
    if (!listed)
        m_radio.addStations({station});
    m_url->clear();
    m_name->clear();
    m_note.reset();
    refreshNote();
}

void RadioPage::importLists(const QStringList& paths)
{
    // Imports are added in the order they were asked for, whichever list answers first (one on
    // a disk that stopped answering holds up only the imports asked after it).
    auto import = std::make_shared<PendingImport>();
    m_imports.push_back(import);
    // An import without files still takes its place in the queue, so its note appears in turn and
    // not ahead of earlier imports.
    if (paths.isEmpty()) {
        import->answered = true;
        addAnsweredImports();
        return;
    }
    // Nobody waits for the readers at quit.
    static unjoined_pool::Pool* const readers = unjoined_pool::make(QStringLiteral("station-list-import"), 1);
    // The watcher goes with the page, so an answer for a page that is gone is dropped.
    auto* watcher = new QFutureWatcher<QList<ReadList>>(this);
    // Connected before the future is set, so a read that finishes quickly can't be missed. The
    // callback holds the shared import, which therefore stays alive until its answer is in.
    connect(watcher, &QFutureWatcher<QList<ReadList>>::finished, this, [this, watcher, import] {
        watcher->deleteLater();
        import->lists = watcher->result();
        import->answered = true;
        addAnsweredImports();
    });
    watcher->setFuture(readers->run([paths] { return RadioPage::readLists(paths); }));
}

// Stops at the first import still waiting. If A and then B were asked for and B answers first,
// nothing is added; when A answers, A is added and then B.
void RadioPage::addAnsweredImports()
{
    while (!m_imports.empty() && m_imports.front()->answered) {
        // The import is copied out and removed from the queue before its stations are added.
        // Adding makes the radio signal changes, and by then the queue must no longer hold it.
        const std::shared_ptr<PendingImport> import = m_imports.front();
        m_imports.pop_front();
        addImported(import->lists);
    }
}

// Runs on the worker, so it works only from its arguments and must not touch the page or the
// radio. Files that can't be used are skipped without a report, and the rest keep the order of
// `paths`.
QList<RadioPage::ReadList> RadioPage::readLists(const QStringList& paths)
{
    QList<ReadList> lists;
    for (const QString& path : paths) {
        // Only regular files: reading a FIFO or a device would never end.
        const QFileInfo info(path);
        if (!info.isFile() || info.size() > kLargestListBytes)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Reads one byte past the limit, so a file that grew after its size was checked is noticed
        // and skipped instead of being parsed cut short.
        const QByteArray bytes = file.read(kLargestListBytes + 1);
        if (file.error() != QFile::NoError || bytes.size() > kLargestListBytes)
            continue;
        // The file's name without its last suffix goes along to the parser: "my.radio.m3u" gives
        // "my.radio".
        lists.append(RadioStation::parseList(decodeStationListText(bytes), info.completeBaseName()));
    }
    return lists;
}

void RadioPage::addImported(const QList<ReadList>& lists)
{
    qsizetype added = 0;
    for (const ReadList& parsed : lists) {
        const qsizetype before = m_radio.stations().size();
        m_radio.addStations(parsed);
        // Counts the growth of the radio's list, not the entries parsed, so those it didn't take
        // are left out. With 10 stations before and 13 after a list of 5, the note says 3.
        added += m_radio.stations().size() - before;
    }
    m_note = added > 0 ? QStringLiteral("Added %1 station(s).").arg(added) : QStringLiteral("No new stations in that file.");
    refreshNote();
}

void RadioPage::activateRow(int index)
{
    if (index < 0 || index >= m_radio.stations().size())
        return;
    // Copied, so the station stays valid even if the list changes during the call below.
    const RadioStation station = m_radio.stations().at(index);
    const bool current = m_radio.station() && m_radio.station()->id == station.id;
    // A click on the current station pauses or resumes it only while it has a stream; otherwise it
    // is started afresh.
    if (current && m_radio.hasStream())
        m_radio.togglePlayPause();
    else
        m_radio.play(station);
}

QMenu* RadioPage::rowMenu(int index, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // A row that doesn't exist gets an empty menu, never null, so callers can use the result
    // unchecked.
    if (index < 0 || index >= m_radio.stations().size())
        return menu;
    const RadioStation station = m_radio.stations().at(index);
    // The actions carry the station's id or address, not its row, because the list may change
    // while the menu is open and the row could then mean another station.
    RadioPlayer* radio = &m_radio;
    menu->addAction(station.isFavourite ? QStringLiteral("Remove Star") : QStringLiteral("Star"), this,
                    [radio, id = station.id] { radio->toggleFavourite(id); });
    menu->addAction(QStringLiteral("Copy Stream URL"), this, [url = station.url] {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(url);
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove Station"), this, [radio, id = station.id] { radio->removeStation(id); });
    return menu;
}

void RadioPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The list's own background is transparent, so this backdrop shows through behind the rows.
    olvex::OlvexBackdrop::paint(painter, rect(), this);
}

} // namespace varnel
