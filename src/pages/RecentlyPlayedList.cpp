/*
 * Shows recently played items as clickable rows, or an empty state when there are none. Changes in
 * the library, the history or secure mode go through scheduleRebuild(), which merges them into one
 * rebuild(). That discards the old widgets, picks the secure or the ordinary history, applies the
 * limit and builds either page of the stack anew. Clicks go out through the Actions callbacks, for
 * which the constructor fills in two defaults. The models are held by reference and must outlive
 * the widget.
 */
#include "pages/RecentlyPlayedList.h"

#include "library/LibraryModel.h"
#include "pages/LibraryRowArtwork.h"
#include "platform/NumberText.h"
#include "playback/HistoryModel.h"
#include "playback/PlayerModel.h"
#include "sharedui/OlvexConfirmDialog.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace varnel {
namespace {

using namespace olvex;

QImage goldLock(double sizePx, const QWidget* drawnIn)
{
    // The lock symbol filled with the gold gradient, top-leading to bottom-trailing.
    const QImage mask = OlvexIcons::render(OlvexSymbol("lock.fill"), QSizeF(sizePx, sizePx), Qt::white, 2);
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that drawing uses logical units and the mask, which has the
    // same ratio, lines up.
    image.setDevicePixelRatio(mask.devicePixelRatio());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, sizePx, sizePx);
    gradient.setColorAt(0, OlvexSemantic::gold.color(drawnIn));
    // The same gold at 0 and 0.5 keeps the first half flat; the shift to the deeper tone takes
    // place in the second half.
    gradient.setColorAt(0.5, OlvexSemantic::gold.color(drawnIn));
    gradient.setColorAt(1, OlvexSemantic::goldDeep.color(drawnIn));
    painter.fillRect(QRectF(0, 0, sizePx, sizePx), gradient);
    // DestinationIn keeps the gradient only where the mask is opaque, so the white of the mask
    // never shows: its alpha alone shapes the lock.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QPointF(0, 0), mask);
    return image;
}

// One row: a chrome-less button on white at 5 % in a rounded rectangle of radius 8.
class HistoryRow final : public QAbstractButton {
public:
    // Builds the row's contents once from the item. Nothing here follows later changes; the list
    // makes new rows instead.
    HistoryRow(const HistoryItem& item, QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setText(item.track.title);
        setShortcut(QKeySequence()); // the title is plain: no "&" mnemonic
        setAccessibleName(item.track.title);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        row->addWidget(new LibraryRowArtwork(item.track, {}, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = plainLabel(item.track.title, olvexFont(13, QFont::DemiBold), OlvexTheme::textPrimary(this), this);
        auto* subtitle = plainLabel(RecentlyPlayedList::rowSubtitle(item), olvexFont(11), OlvexTheme::textSecondary(this), this);
        for (QLabel* label : {title, subtitle}) {
            // Ignoring the width hint keeps a long title from widening the row past the page.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // Lets the press reach the button beneath; otherwise the labels would be the widgets
            // under the pointer.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(label);
        }
        row->addLayout(texts, 1);
        row->addSpacing(8);
        const QString mark = RecentlyPlayedList::resumeMark(item.entry);
        QLabel* trailing = nullptr;
        // A video with a position to resume shows that mark; every other row gets the play glyph.
        if (!mark.isEmpty()) {
            trailing = plainLabel(mark, olvexFont(11, QFont::Medium), OlvexTheme::accent(this), this);
        } else {
            trailing = new QLabel(this);
            trailing->setPixmap(QPixmap::fromImage(OlvexIcons::render(OlvexSymbol("play.fill"), QSizeF(10.5, 10.5),
                                                                      OlvexTheme::textSecondary(this), 2)));
        }
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(trailing);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The alpha is cut to a whole number: 0.05 * 255 gives 12 at rest and 0.09 * 255 gives 22
        // under the pointer.
        fillRoundedRect(painter, rect(), 8, QColor(255, 255, 255, int((underMouse() ? 0.09 : 0.05) * 255)));
    }
    // The fill depends on underMouse(), so entering and leaving must each ask for a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// A text button without chrome in the header's small heavy font.
QPushButton* headerButton(const QString& text, const QColor& color, const QString& tip, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    QFont font = withTabularDigits(olvexFont(10.5, QFont::Black));
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    button->setFont(font);
    // Colour and padding come from the style sheet, while the font with its letter spacing is set
    // on the widget above.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 0; }").arg(color.name()));
    return button;
}

} // namespace

RecentlyPlayedList::RecentlyPlayedList(LibraryModel& library, HistoryModel& history, SecureModeLink& secure,
                                       std::optional<int> limit, std::function<void()> onSeeAll, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_history(history)
    , m_secure(secure)
    , m_limit(limit)
    , m_onSeeAll(std::move(onSeeAll))
    , m_actions(std::move(actions))
{
    // Without a callback, a track plays through the shared player as a queue of one, starting at
    // index 0. openVideo gets no such default, which is why activate() tests it.
    if (!m_actions.playMusic)
        m_actions.playMusic = [](const Track& track) { PlayerModel::shared().play({track}, 0); };
    if (!m_actions.confirmClear) {
        // Replaceable so that a caller can answer the question without a dialog; clearHistory()
        // goes ahead only on true.
        m_actions.confirmClear = [this] {
            return OlvexConfirmDialog::ask(this, {QStringLiteral("Clear Recently Played?"),
                QStringLiteral("Forgets this list and the watch positions in it. Your files, playlists and ratings are untouched."),
                QStringLiteral("Clear History"), true});
        };
    }

    m_stack = new QStackedLayout(this);
    // The scroll area lives as long as the list. The column inside it and the empty state are what
    // rebuild() replaces.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);

    // The three signals go through the scheduler, not straight to rebuild(), because one may be
    // emitted while a row's click is still being handled.
    connect(&m_library, &LibraryModel::tracksChanged, this, &RecentlyPlayedList::scheduleRebuild);
    connect(&m_history, &HistoryModel::historyChanged, this, &RecentlyPlayedList::scheduleRebuild);
    connect(&m_secure, &SecureModeLink::changed, this, &RecentlyPlayedList::scheduleRebuild);
    // Built directly the first time, so there is content before the event loop runs.
    rebuild();
}

QString RecentlyPlayedList::resumeMark(const PlayHistoryEntry& entry)
{
    // A position of one second or less counts as the beginning: 0.8 gives no mark, 90 gives one.
    // activate() uses the same limit, so the mark and the start position agree.
    if (entry.kind == PlayHistoryEntry::Kind::Video && entry.positionSeconds > 1)
        return QStringLiteral("Resume ") + formatDuration(entry.positionSeconds);
    return {};
}

QString RecentlyPlayedList::rowSubtitle(const HistoryItem& item)
{
    // Videos show their file name, taken from the track's id read as a path; music shows the
    // artist and album.
    if (item.entry.kind == PlayHistoryEntry::Kind::Video)
        return QFileInfo(item.track.id).fileName();
    return item.track.artist + QStringLiteral(" — ") + item.track.album;
}

bool RecentlyPlayedList::isShowingEmptyState() const
{
    // The pointer is null while rows are shown, so it is tested before the comparison.
    return m_emptyState && m_stack->currentWidget() == m_emptyState;
}

void RecentlyPlayedList::scheduleRebuild()
{
    // Further changes before the timer fires are covered by the rebuild already waiting, since it
    // reads the models only when it runs.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    // A zero timer fires once control is back in the event loop. With `this` as its context it is
    // dropped if the list is destroyed first.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void RecentlyPlayedList::rebuild()
{
    // Cleared first, so that a change arriving from here on can schedule another rebuild.
    m_rebuildPending = false;
    const bool secure = m_secure.isActive();
    // While secure mode is active the items come from the secure session alone; the two histories
    // are not mixed.
    std::vector<HistoryItem> items =
        secure ? m_secure.historyItems(m_library.tracks()) : m_history.items(m_library.tracks());
    // No limit keeps everything. A limit of 5 cuts 8 items to 5, and a negative limit counts as 0,
    // which leads to the empty state.
    if (m_limit && std::ssize(items) > std::max(0, *m_limit))
        items.resize(size_t(std::max(0, *m_limit)));
    m_shown = items;
    // These pointers refer to widgets inside the column retired below, so they are dropped before
    // it goes.
    m_rows.clear();
    m_headerAction = nullptr;

    // Old content may hold the button whose click got here: retire it later.
    if (m_column) {
        // takeWidget() hands ownership back to the caller, so the column has to be deleted
        // explicitly.
        m_scroll->takeWidget();
        m_column->hide();
        m_column->deleteLater();
        m_column = nullptr;
    }
    if (m_emptyState) {
        // Taken out of the stack at once, as deletion waits for the event loop and the old page
        // would otherwise remain in it until then.
        m_stack->removeWidget(m_emptyState);
        m_emptyState->deleteLater();
        m_emptyState = nullptr;
    }

    // The empty state is a page of its own beside the scroll area. It has no header, so the header
    // title is cleared and the function returns before any rows are built.
    if (items.empty()) {
        m_emptyState = new QWidget(this);
        auto* column = new QVBoxLayout(m_emptyState);
        column->setSpacing(14);
        column->addStretch(1);
        auto* symbol = new QLabel(m_emptyState);
        QString description;
        if (secure) {
            symbol->setPixmap(QPixmap::fromImage(goldLock(40, this)));
            m_emptyTitle = QStringLiteral("Secure session");
            description = QStringLiteral("Nothing played yet. Whatever you play now is remembered only here — and only while the gold lock is on.");
        } else {
            symbol->setPixmap(QPixmap::fromImage(OlvexIcons::render(OlvexSymbol("play.circle"), QSizeF(44, 44), OlvexTheme::accent(this), 2)));
            m_emptyTitle = QStringLiteral("Nothing playing");
            description = QStringLiteral("Pick a song in the Library — double-click plays it and queues the rest.");
        }
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        column->addWidget(plainLabel(m_emptyTitle, olvexFont(20, QFont::DemiBold, OlvexFontDesign::rounded), OlvexTheme::textPrimary(this), m_emptyState),
                          0, Qt::AlignHCenter);
        auto* text = plainLabel(description, textStyleFont(OlvexTextStyle::callout), OlvexTheme::textSecondary(this), m_emptyState);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter);
        text->setMaximumWidth(secure ? 440 : 420);
        // Added without an alignment, inside a row that centres it: an aligned wrapped label
        // gets its one-line size hint and loses the lines after the first.
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* textRow = new QHBoxLayout;
        textRow->addStretch(1);
        textRow->addWidget(text);
        textRow->addStretch(1);
        column->addLayout(textRow);
        column->addStretch(1);
        m_stack->addWidget(m_emptyState);
        m_stack->setCurrentWidget(m_emptyState);
        m_headerTitle.clear();
        return;
    }

    // Created without a parent; setWidget() below passes ownership to the scroll area.
    m_column = new QWidget;
    auto* centring = new QHBoxLayout(m_column);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* block = new QWidget(m_column);
    block->setMaximumWidth(640);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(24, 18, 24, 18);
    column->setSpacing(10);
    centring->addStretch(1);
    // The large stretch gives the block nearly all the width until it reaches its maximum of 640.
    // Beyond that the sides share the rest: a column 1000 wide leaves 180 on each.
    centring->addWidget(block, 100);
    centring->addStretch(1);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* symbol = new QLabel(block);
    QFont headerFont = withTabularDigits(olvexFont(10.5, QFont::Black));
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    QColor headerColor = OlvexTheme::textSecondary(this);
    if (secure) {
        symbol->setPixmap(QPixmap::fromImage(goldLock(11, this)));
        m_headerTitle = QStringLiteral("SECURE — RECENTLY PLAYED");
        headerColor = OlvexSemantic::gold.color(this);
    } else {
        symbol->setPixmap(QPixmap::fromImage(OlvexIcons::render(OlvexSymbol("clock.arrow.circlepath"), QSizeF(11, 11), headerColor, 2)));
        m_headerTitle = QStringLiteral("RECENTLY PLAYED");
    }
    header->addWidget(symbol);
    header->addWidget(plainLabel(m_headerTitle, headerFont, headerColor, block));
    header->addStretch(1);
    QPushButton* action = nullptr;
    // One button, two roles: with a callback it leads to the full list, and without one this is
    // where the history can be cleared.
    if (m_onSeeAll) {
        action = headerButton(QStringLiteral("See all"), OlvexTheme::accent(this), QStringLiteral("See all of Recently Played in its own page"), block);
        connect(action, &QPushButton::clicked, this, [this] { m_onSeeAll(); });
    } else {
        action = headerButton(QStringLiteral("Clear"), OlvexTheme::textSecondary(this), QStringLiteral("Forget everything in Recently Played"), block);
        connect(action, &QPushButton::clicked, this, &RecentlyPlayedList::clearHistory);
    }
    header->addWidget(action);
    m_headerAction = action;
    column->addLayout(header);

    for (const HistoryItem& item : items) {
        auto* row = new HistoryRow(item, block);
        // The item is captured by copy, because the local vector is gone by the time of a click.
        connect(row, &QAbstractButton::clicked, this, [this, item] { activate(item); });
        column->addWidget(row);
        m_rows.append(row);
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    column->addStretch(1);
    m_scroll->setWidget(m_column);
    // The scroll area fills its widget by default; the page's backdrop shows through instead.
    m_column->setAutoFillBackground(false);
    m_stack->setCurrentWidget(m_scroll);
}

// Videos and music take separate callbacks, and only videos carry a start position.
void RecentlyPlayedList::activate(const HistoryItem& item)
{
    if (item.entry.kind == PlayHistoryEntry::Kind::Video) {
        // No value means there is no position to resume: 0.5 gives none, 90 gives 90.
        const std::optional<double> start = item.entry.positionSeconds > 1 ? std::optional<double>(item.entry.positionSeconds) : std::nullopt;
        // Without an openVideo callback, a click on a video does nothing.
        if (m_actions.openVideo)
            m_actions.openVideo(item.track, start);
    } else {
        // Called without a test, since the constructor filled in a default for an empty callback.
        m_actions.playMusic(item.track);
    }
}

void RecentlyPlayedList::clearHistory()
{
    // The rows are not touched here; the list is rebuilt when the history model signals a change.
    if (m_actions.confirmClear())
        m_history.clear();
}

} // namespace varnel
