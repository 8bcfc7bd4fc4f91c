/*
 * Shows the editor's files as a card of rows and buttons and keeps it in step with the model. A
 * change in the model or in Secure Mode runs refresh(), which sets the controls and ends in
 * rebuildRows(). Clicks on rows and drops travel the other way, into the model, but wait for the
 * event loop in later(), because the change they cause can delete the very row that sent them.
 * Answers about which files are secure outlive a rebuild and hold only for the roots they were
 * asked about.
 */
#include "editor/EditorFileList.h"

#include "editor/EditorFileRow.h"
#include "editor/EditorModel.h"
#include "editor/EditorSecurePicker.h"
#include "library/AudioDecodeTier.h"
#include "library/MediaFiles.h"
#include "platform/NumberText.h"
#include "secure/SecureMode.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFormat.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"
#include "platform/PathIdentity.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace varnel {
namespace {

using olvex::OlvexButton;
using olvex::OlvexButtonStyle;

QLabel* label(const QString& text, double size, QFont::Weight weight, QWidget* parent)
{
    auto* made = new QLabel(text, parent);
    made->setFont(olvex::OlvexTheme::font(size, weight));
    return made;
}

void secondary(QLabel* label)
{
    olvex::setTextColor(label, olvex::OlvexTheme::textSecondary(label));
}

QWidget* makeEmptyState(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(8);
    auto* symbol = new QLabel(box);
    // Rendered at the widget's pixel ratio so that the symbol stays sharp on dense screens.
    symbol->setPixmap(QPixmap::fromImage(olvex::OlvexIcons::render(olvex::OlvexSymbol("square.and.arrow.down.on.square"),
                                                                   {26, 26}, olvex::OlvexTheme::accent(box),
                                                                   box->devicePixelRatio())));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto* drop = label(QStringLiteral("Drop files or a folder here"), 12, QFont::Normal, box);
    drop->setAlignment(Qt::AlignCenter);
    column->addWidget(drop);
    auto* folder = label(QStringLiteral("A folder brings everything in it, sorted by name — Episode 2 before Episode 10."), 11,
                         QFont::Normal, box);
    folder->setAlignment(Qt::AlignCenter);
    folder->setWordWrap(true);
    secondary(folder);
    column->addWidget(folder);
    return box;
}

// The ellipsis stands for a file the model has no entry for yet. An entry whose fields are still 0
// is formatted like any other.
QString detailText(const std::optional<EditorClipInfo>& info)
{
    if (!info)
        return QStringLiteral("…");
    return formatDuration(info->duration) + QStringLiteral(" · ") + olvex::OlvexFormat::bytes(info->bytes);
}

} // namespace

// Creates every control once; from then on refresh() only changes their text, state and
// visibility. Its first call comes last because it touches all of them. The model and Secure Mode
// are used for as long as the widget lives.
EditorFileList::EditorFileList(EditorModel& model, SecureMode& secure, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_secure(secure)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    m_title = label(QString(), 15, QFont::DemiBold, this);
    header->addWidget(m_title);
    header->addStretch(1);
    m_count = new QLabel(this);
    m_count->setFont(olvex::OlvexTheme::monoFont(10.5));
    secondary(m_count);
    header->addWidget(m_count);
    column->addLayout(header);

    m_hint = label(QString(), 11, QFont::Normal, this);
    m_hint->setWordWrap(true);
    secondary(m_hint);
    column->addWidget(m_hint);

    m_list = new QScrollArea(this);
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_rowsHost = new QWidget(m_list);
    m_rowsHost->setAutoFillBackground(false);
    m_rowsHost->setAcceptDrops(true);
    // Row drags are dropped on this plain widget, so eventFilter() handles them on its behalf.
    m_rowsHost->installEventFilter(this);
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4); // 2 above and 2 below each row
    // The stretch stays the last item and keeps a short list packed at the top; rebuildRows()
    // inserts its rows in front of it.
    m_rowsLayout->addStretch(1);
    m_list->setWidget(m_rowsHost);
    column->addWidget(m_list);

    m_empty = makeEmptyState(this);
    column->addWidget(m_empty);

    m_reading = new QWidget(this);
    auto* reading = new QHBoxLayout(m_reading);
    reading->setContentsMargins(0, 0, 0, 0);
    reading->setSpacing(8);
    auto* spinner = new QProgressBar(m_reading);
    // An empty range makes the bar show a busy animation instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 6);
    reading->addWidget(spinner);
    auto* readingText = label(QStringLiteral("Reading folder…"), 11, QFont::Normal, m_reading);
    secondary(readingText);
    reading->addWidget(readingText);
    reading->addStretch(1);
    column->addWidget(m_reading);

    m_applyToAll = new QCheckBox(this);
    m_applyToAll->setFont(olvex::OlvexTheme::font(12, QFont::Normal));
    // refresh() also sets this box, which emits toggled. The comparison keeps such an update from
    // being written back to the model that caused it.
    connect(m_applyToAll, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_model.applyToAll())
            m_model.setApplyToAll(on);
    });
    column->addWidget(m_applyToAll);

    m_join = new OlvexButton(QString(), OlvexButtonStyle::secondary, this);
    m_join->setToolTip(QStringLiteral("Opens Join with the same files, in this order"));
    connect(m_join, &QAbstractButton::clicked, this, [this] { m_model.setMode(EditorMode::Join); });
    column->addWidget(m_join, 0, Qt::AlignLeft);

    m_secureFiles = new OlvexButton(QStringLiteral("Secure files…"), OlvexButtonStyle::secondary, this);
    m_secureFiles->setToolTip(QStringLiteral("Add files from Secure Mode's vault and Special Folders"));
    connect(m_secureFiles, &QAbstractButton::clicked, this, &EditorFileList::presentSecurePicker);
    column->addWidget(m_secureFiles, 0, Qt::AlignLeft);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    m_add = new OlvexButton(QStringLiteral("Add Files…"), OlvexButtonStyle::secondary, this);
    connect(m_add, &QAbstractButton::clicked, this, &EditorFileList::importerRequested);
    toolbar->addWidget(m_add);
    m_sort = new OlvexButton(QStringLiteral("Sort by Name"), OlvexButtonStyle::tertiary, this);
    connect(m_sort, &QAbstractButton::clicked, this, [this] { m_model.sortByName(); });
    toolbar->addWidget(m_sort);
    m_clear = new OlvexButton(QStringLiteral("Clear"), OlvexButtonStyle::tertiary, this);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_model.clear(); });
    toolbar->addWidget(m_clear);
    toolbar->addStretch(1);
    column->addLayout(toolbar);

    connect(&m_model, &EditorModel::changed, this, &EditorFileList::refresh);
    // Secure Mode decides the locks on the rows and whether its button shows, so its signals lead
    // to the same refresh as the model's.
    connect(&m_secure, &SecureMode::changed, this, &EditorFileList::refresh);
    connect(&m_secure, &SecureMode::isActiveChanged, this, &EditorFileList::refresh);
    refresh();
}

// Grows by one row height per file between the two limits; beyond the upper one the list scrolls.
// No files still gives the minimum, but refresh() hides the list then.
int EditorFileList::listHeight(qsizetype files)
{
    return int(std::clamp<qsizetype>(files * kRowHeight, kMinListHeight, kMaxListHeight));
}

// A single file counts as every file, whatever the box says, because the box is hidden below two
// files. An empty list has no hint, as the empty state takes its place.
std::optional<QString> EditorFileList::hintText(EditorMode mode, bool applyToAll, qsizetype files)
{
    if (files == 0)
        return std::nullopt;
    switch (mode) {
    case EditorMode::Audio:
    case EditorMode::Video:
    case EditorMode::Crop:
        if (applyToAll || files == 1)
            return QStringLiteral("Every file in the list is done in one go. Click a file to preview it.");
        return QStringLiteral("Only the highlighted file. Click another file to choose it.");
    case EditorMode::Trim:
    case EditorMode::Split: return QStringLiteral("Editing the highlighted file. Click another file to edit it.");
    case EditorMode::Join: return QStringLiteral("They join top to bottom. Drag to reorder; the speaker mutes a clip.");
    }
    return std::nullopt;
}

qsizetype EditorFileList::videoCount(const QStringList& files)
{
    return std::count_if(files.begin(), files.end(), [](const QString& path) { return decode_tier::isVideoFile(path); });
}

// An order made by hand can be sorted even when the names happen to be in order already. Otherwise
// sorting is offered only if some neighbours are out of order.
bool EditorFileList::canSortByName(const QStringList& files, bool manuallyOrdered)
{
    return manuallyOrdered || !std::is_sorted(files.begin(), files.end(), mediaFileOrder);
}

// Updates the rows already shown; rows made later ask the lookup themselves in rebuildRows().
void EditorFileList::setThumbnailLookup(ThumbnailLookup lookup)
{
    m_thumbnails = std::move(lookup);
    thumbnailsChanged();
}

// To be called when the lookup has new answers. Thumbnails are not part of a row's facts, so
// rebuildRows() wouldn't notice them. Without a lookup the rows are given no thumbnail.
void EditorFileList::thumbnailsChanged()
{
    for (EditorFileRow* row : std::as_const(m_rows))
        row->setThumbnail(m_thumbnails ? m_thumbnails(row->facts().path) : std::nullopt);
}

void EditorFileList::refresh()
{
    const QStringList& files = m_model.files();
    const EditorMode mode = m_model.mode();
    const qsizetype count = files.size();

    m_title->setText(mode == EditorMode::Join ? QStringLiteral("Clips") : QStringLiteral("Files"));
    m_count->setText(QString::number(count));
    const std::optional<QString> hint = hintText(mode, m_model.applyToAll(), count);
    m_hint->setText(hint.value_or(QString()));
    m_hint->setVisible(hint.has_value());

    m_list->setVisible(count > 0);
    m_list->setFixedHeight(listHeight(count));
    m_empty->setVisible(count == 0);
    m_reading->setVisible(m_model.isReadingFolders());

    // With fewer than two files the choice makes no difference, so the box is hidden.
    m_applyToAll->setVisible(EditorModes::appliesToEveryFile(mode) && count >= 2);
    m_applyToAll->setText(QStringLiteral("Apply to all %1 files").arg(count));
    m_applyToAll->setChecked(m_model.applyToAll());

    // Two videos are enough to offer the join, but the label counts the whole list, since Join
    // mode takes all of it: two videos and one song read "Join these 3 files".
    m_join->setVisible(mode != EditorMode::Join && videoCount(files) >= 2);
    m_join->setText(QStringLiteral("Join these %1 files").arg(count));
    m_secureFiles->setVisible(m_secure.isActive());

    m_sort->setVisible(count >= 2);
    m_sort->setEnabled(canSortByName(files, m_model.isManuallyOrdered()));
    m_clear->setVisible(count >= 1);

    rebuildRows();
}

// Collects what each row should show, replaces the rows if any of it differs, and then asks about
// paths whose secure state is still open. The reply calls this method again, and the answers
// stored by then turn into locks.
void EditorFileList::rebuildRows()
{
    const QStringList& files = m_model.files();
    const std::optional<QString> current = m_model.current();
    const QStringList roots = m_secure.isActive() ? m_secure.roots() : QStringList();
    // Answers hold only for the roots they were asked about, so other roots discard them. The
    // raised number marks replies still on their way as outdated. Leaving Secure Mode empties the
    // roots and so resets the answers too.
    if (roots != m_secureRoots) {
        m_secureRoots = roots;
        m_secureAnswers.clear();
        m_secureAsked.clear();
        ++m_secureQuestion;
    }
    QStringList toAsk;
    const auto isSecure = [&](const QString& path) {
        if (roots.isEmpty())
            return false;
        // A path that is spelled inside a root is settled at once; any other needs an answer from
        // askPathsInside().
        if (isSpelledInsideAny(path, roots))
            return true;
        const auto answer = m_secureAnswers.constFind(path);
        if (answer != m_secureAnswers.cend())
            return *answer;
        // The set lasts across rebuilds, so a path is not asked about again at each model change
        // while its reply is pending.
        if (!m_secureAsked.contains(path)) {
            m_secureAsked.insert(path);
            toAsk << path;
        }
        // Only the lock waits for the answer: nothing of the file is shown in its stead.
        return false;
    };
    QList<EditorFileRow::Facts> shown;
    for (int index = 0; index < files.size(); ++index) {
        const QString& path = files[index];
        EditorFileRow::Facts& facts = shown.emplace_back();
        facts.path = path;
        facts.index = index;
        facts.count = int(files.size());
        facts.join = m_model.mode() == EditorMode::Join;
        facts.current = current == path;
        facts.muted = m_model.mutedClips().contains(path);
        facts.secure = isSecure(path);
        const auto info = m_model.info().constFind(path);
        facts.detail = detailText(info == m_model.info().constEnd() ? std::nullopt : std::optional(*info));
    }
    // The model changes at every step of a drag or a slider: rows are made again only when
    // what they show changed.
    const bool same = std::equal(shown.begin(), shown.end(), m_rows.begin(), m_rows.end(),
                                 [](const EditorFileRow::Facts& facts, const EditorFileRow* row) { return facts == row->facts(); });
    if (!same) {
        // Deletes the rows at once, not at the next turn of the event loop. None of them may be in
        // the middle of a signal at this point, which is why their actions go through later().
        qDeleteAll(m_rows);
        m_rows.clear();
        for (const EditorFileRow::Facts& facts : std::as_const(shown)) {
            const QString& path = facts.path;
            const int index = facts.index;
            auto* row = new EditorFileRow(facts, m_rowsHost);
            if (m_thumbnails)
                row->setThumbnail(m_thumbnails(path));
            // The handlers copy the path and the index, because the facts they come from are gone
            // when this method returns. Select, mute and remove name the file by path; a move uses
            // the row's index, which is renewed with the row whenever its position changes.
            connect(row, &EditorFileRow::selectRequested, this, [this, path] { later([this, path] { m_model.select(path); }); });
            connect(row, &EditorFileRow::muteToggled, this, [this, path] { later([this, path] { m_model.toggleMute(path); }); });
            connect(row, &EditorFileRow::moveRequested, this,
                    [this, index](int to) { later([this, index, to] { m_model.move(index, to); }); });
            connect(row, &EditorFileRow::removeRequested, this, [this, path] { later([this, path] { m_model.remove(path); }); });
            m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row);
            m_rows << row;
        }
    }
    if (!toAsk.isEmpty()) {
        // The number is copied when the question is asked and compared with the current one when
        // the reply arrives.
        askPathsInside(toAsk, roots, this, [this, toAsk, question = m_secureQuestion](const QSet<QString>& inside) {
            if (question != m_secureQuestion)
                return; // asked about other roots
            for (const QString& path : toAsk) {
                m_secureAsked.remove(path);
                // Paths outside the roots are stored as well, as false; otherwise the next rebuild
                // would ask about them again.
                m_secureAnswers.insert(path, inside.contains(path));
            }
            rebuildRows();
        });
    }
}

// Runs the action once control is back in the event loop, after the handler that called this has
// returned. With this widget as the timer's context, the action is dropped if the widget is
// destroyed first.
void EditorFileList::later(std::function<void()> action)
{
    QTimer::singleShot(0, this, std::move(action));
}

// Row 1 dropped between rows 3 and 4 comes with destination 4 and moves to 3; row 3 dropped at the
// top moves to 0. A drop just above or just below the row itself gives its own index, so it stays
// where it is.
void EditorFileList::dropRow(int source, int destination)
{
    // The destination counts positions before the move; the row leaves its own place first.
    const int to = destination > source ? destination - 1 : destination;
    m_model.move(source, to);
}

bool EditorFileList::eventFilter(QObject* watched, QEvent* event)
{
    // Filters only the widget that holds the rows. Drags without the row type return false below
    // and are left to the usual event handling.
    if (watched != m_rowsHost)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drag enter and drag move events both derive from QDropEvent, so one cast serves the two.
        auto* drag = static_cast<QDropEvent*>(event);
        if (!drag->mimeData()->hasFormat(EditorFileRow::kDragType))
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData()->hasFormat(EditorFileRow::kDragType))
            return false;
        bool ok = false;
        // The drag carries the row's index as decimal text. Text that is no number, or an index
        // outside the current rows, uses up the drop without moving anything.
        const int source = drop->mimeData()->data(EditorFileRow::kDragType).toInt(&ok);
        if (!ok || source < 0 || source >= m_rows.size())
            return true;
        const qreal y = drop->position().y();
        // Counts the rows whose middle lies above the drop point, from 0 to the number of rows.
        // With middles at 20, 60 and 100, a drop at 70 gives 2, the gap before the third row.
        const int destination = int(std::count_if(m_rows.begin(), m_rows.end(), [y](const EditorFileRow* row) {
            return row->geometry().center().y() < y;
        }));
        drop->acceptProposedAction();
        // Moving now could delete rows while the drop is still being delivered.
        later([this, source, destination] { dropRow(source, destination); });
        return true;
    }
    default: return false;
    }
}

// A picker that is already open is brought to the front, so there is one at a time.
void EditorFileList::presentSecurePicker()
{
    if (m_picker && m_picker->isVisible()) {
        m_picker->raise();
        return;
    }
    m_picker = new EditorSecurePicker(m_secure.tracks(), m_secure.vaultPath(),
                                      [this](const QStringList& paths) {
                                          // Handed over after Secure Mode closed: those files are gone from reach.
                                          if (m_secure.isActive())
                                              m_model.addURLs(paths);
                                      },
                                      this);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker->setWindowModality(Qt::WindowModal);
    // open() returns at once, unlike exec(), so Secure Mode can end while the picker is up. The
    // callback therefore checks again before it adds the paths.
    m_picker->open();
}

void EditorFileList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset centres the one-pixel border on whole pixels, so it is drawn crisp and
    // isn't cut off at the widget's edge.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(card, olvex::OlvexTheme::surface(this));
    painter.strokePath(card, QPen(olvex::OlvexTheme::border(this), 1));
}

} // namespace varnel
