/*
 * Shows the browse items in a list view under the folder bar, with an empty-state panel stacked
 * behind it. A change in the library or in Secure Mode runs reload, which rebuilds the items, puts
 * them in the model, picks the visible panel and sizes the grid. The delegate then paints each
 * item straight from the model's list, asking RowPictures for artwork, and a changed picture
 * repaints the viewport. A click goes through activate to the drill-down callback.
 */
#include "pages/BrowsePage.h"

#include "library/LibraryModel.h"
#include "pages/LibraryFolderBar.h"
#include "pages/LibraryRowArtwork.h"
#include "pages/RowPictures.h"
#include "pages/SongsPage.h"
#include "secure/SecureModeLink.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexEmptyState.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace varnel {

using namespace olvex;

// A flat, read-only model whose whole list is replaced at once. The delegate reads items()
// directly; data() serves only the title and the accessible text.
class BrowseItemsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void setItems(QList<BrowseItem> items)
    {
        // The swap must sit between the begin and end calls: a reset makes attached views drop
        // their old indexes and ask for the row count again.
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
    }
    const QList<BrowseItem>& items() const { return m_items; }
    // A list has no children, so a valid parent answers 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_items.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_items[index.row()].title;
        if (role == Qt::AccessibleTextRole)
            return m_items[index.row()].accessibilityLabel;
        return {};
    }

private:
    QList<BrowseItem> m_items;
};

namespace {

constexpr int kGridSpacing = 12;
constexpr int kCardMinWidth = 160;
// Below the artwork square: 6 of spacing, the title and the subtitle.
constexpr int kCardTextHeight = 42;

// An album or artist card: the artwork square (or the placeholder with the name's initials),
// the name and the count, on the surface with a border; lifted 2 while hovered. A genre row:
// the guitars symbol, the name over the count, a chevron.
class BrowseItemDelegate final : public QStyledItemDelegate {
public:
    // The model and the pictures are held by reference and must outlive the delegate.
    BrowseItemDelegate(BrowseKind kind, const BrowseItemsModel& model, RowPictures& pictures, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_kind(kind)
        , m_model(model)
        , m_pictures(pictures)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row is looked up in m_model, not through the index's own model, so the view must
        // show that same model with no sorting or filtering proxy between.
        const BrowseItem& item = m_model.items()[index.row()];
        // Colours follow the page: the view's own palette is transparent, which reads as dark.
    const QWidget* widget = option.widget && option.widget->parentWidget() ? option.widget->parentWidget() : option.widget;
        const bool hovering = option.state & QStyle::State_MouseOver;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A row leaves its bottom 4 px empty as the gap to the next one. A card gives up half the
        // spacing on each side, so two neighbours stand 12 px apart.
        if (m_kind == BrowseKind::genres)
            paintRow(*painter, QRectF(option.rect).adjusted(0, 0, 0, -4), item, hovering, widget);
        else
            paintCard(*painter, QRectF(option.rect).adjusted(kGridSpacing / 2.0, kGridSpacing / 2.0, -kGridSpacing / 2.0,
                                                             -kGridSpacing / 2.0),
                      item, hovering, widget);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // 54 px: 8 of padding above and below, 34 for the two text lines, and the 4 px gap that
        // paint leaves out.
        if (m_kind == BrowseKind::genres)
            return QSize(option.rect.width(), 8 + 34 + 8 + 4);
        // The card's size follows the grid that layoutGrid last set; the minimum size stands in
        // where the widget is not a list view.
        if (const auto* view = qobject_cast<const QListView*>(option.widget))
            return view->gridSize();
        return QSize(kCardMinWidth, kCardMinWidth + kCardTextHeight);
    }

private:
    void paintCard(QPainter& painter, QRectF rect, const BrowseItem& item, bool hovering, const QWidget* widget) const
    {
        // The lift stays inside the cell, since the card has 6 px of free space above it.
        if (hovering)
            rect.translate(0, -2);
        fillRoundedRect(painter, rect, 12, OlvexTheme::surface(widget));
        if (hovering)
            fillRoundedRect(painter, rect, 12, QColor(255, 255, 255, int(0.07 * 255)));
        painter.setPen(flatPen(OlvexTheme::border(widget), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps a 1 px pen wholly within the card's edge.
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

        const QRectF inner = rect.adjusted(10, 10, -10, -10);
        // With a 172 px cell the grid is 172 × 214, the card 160 × 202 and the inner area 140 ×
        // 182; less 42 for the texts that leaves 140, so the square fills the inner width.
        const double side = std::min(inner.width(), inner.height() - kCardTextHeight);
        const QRectF art(inner.left(), inner.top(), side, side);
        QImage picture;
        // A null picture leads to the placeholder. When RowPictures reports a change the viewport
        // repaints, and this asks again.
        if (item.representativeTrack)
            picture = m_pictures.picture(*item.representativeTrack);
        if (!picture.isNull()) {
            painter.save();
            QPainterPath clip;
            clip.addRoundedRect(art, 12, 12);
            painter.setClipPath(clip);
            // Scaled to cover the square and centred on it; the rounded clip cuts off what hangs
            // over.
            const QSizeF size = QSizeF(picture.size()).scaled(art.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(art.center() - QPointF(size.width() / 2, size.height() / 2), size), picture);
            painter.restore();
        } else {
            artwork_placeholder_tile::paint(painter, art, artwork_placeholder_tile::styleFor(item.title), 12,
                                            olvexFont(28, QFont::DemiBold, OlvexFontDesign::rounded), widget);
        }
        const QFont titleFont = olvexFont(13, QFont::DemiBold);
        const QFont subtitleFont = olvexFont(12);
        const double titleTop = art.bottom() + 6;
        painter.setFont(titleFont);
        painter.setPen(OlvexTheme::textPrimary(widget));
        const double titleHeight = QFontMetricsF(titleFont).height();
        painter.drawText(QRectF(inner.left(), titleTop, inner.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(titleFont).elidedText(item.title, Qt::ElideRight, inner.width()));
        painter.setFont(subtitleFont);
        painter.setPen(OlvexTheme::textSecondary(widget));
        painter.drawText(QRectF(inner.left(), titleTop + titleHeight, inner.width(), QFontMetricsF(subtitleFont).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, item.subtitle);
    }

    void paintRow(QPainter& painter, const QRectF& rect, const BrowseItem& item, bool hovering, const QWidget* widget) const
    {
        if (hovering)
            fillRoundedRect(painter, rect, 8, QColor(255, 255, 255, int(0.07 * 255)));
        const QRectF inner = rect.adjusted(12, 8, -12, -8);
        // The 16 px symbol sits in a 26 px slot with 5 px on either side, and the text starts 12
        // px after the slot.
        OlvexIcons::paint(painter, QRectF(inner.left() + 5, inner.center().y() - 8, 16, 16), OlvexSymbol("guitars"),
                          OlvexTheme::accent(widget));
        OlvexIcons::paint(painter, QRectF(inner.right() - 10, inner.center().y() - 5, 10, 10), OlvexSymbol("chevron.right"),
                          OlvexTheme::textSecondary(widget));
        const double left = inner.left() + 26 + 12;
        // Keeps the text 12 px clear of the 10 px chevron. In a very narrow row the difference
        // turns negative, so it is held at 0.
        const double width = std::max(0.0, inner.right() - 10 - 12 - left);
        const QFont titleFont = olvexFont(13, QFont::DemiBold);
        const QFont subtitleFont = olvexFont(11);
        const double titleHeight = QFontMetricsF(titleFont).height();
        const double subtitleHeight = QFontMetricsF(subtitleFont).height();
        // Centres the title, the 1 px gap and the subtitle as one block.
        const double top = inner.center().y() - (titleHeight + 1 + subtitleHeight) / 2;
        painter.setFont(titleFont);
        painter.setPen(OlvexTheme::textPrimary(widget));
        painter.drawText(QRectF(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(titleFont).elidedText(item.title, Qt::ElideRight, width));
        painter.setFont(subtitleFont);
        painter.setPen(OlvexTheme::textSecondary(widget));
        painter.drawText(QRectF(left, top + titleHeight + 1, width, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter, item.subtitle);
    }

    BrowseKind m_kind;
    const BrowseItemsModel& m_model;
    RowPictures& m_pictures;
};

QString emptySymbol(BrowseKind kind)
{
    switch (kind) {
    case BrowseKind::albums: return OlvexSymbol("opticaldisc");
    case BrowseKind::artists: return OlvexSymbol("music.mic");
    case BrowseKind::genres: break;
    }
    return OlvexSymbol("guitars");
}

} // namespace

// Builds the bar and the stacked panels, then connects the sources. The library and secure
// pointers are dereferenced without a check, so both must be set.
BrowsePage::BrowsePage(BrowseKind kind, Services services, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_services(std::move(services))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new LibraryFolderBar(*m_services.library, *m_services.secure, m_services.hooks, LibraryFolderBar::defaultPicker(), this);
    layout->addWidget(m_bar);
    m_stack = new QStackedLayout;
    layout->addLayout(m_stack, 1);
    m_empty = new OlvexEmptyState(QStringLiteral("Library is empty"), emptySymbol(kind),
                                  QStringLiteral("Add folders above to start browsing."), this);
    m_stack->addWidget(m_empty);

    // A RowPictures passed in stays with its owner; one made here is a child of the page.
    m_pictures = m_services.pictures ? m_services.pictures : new RowPictures(RowPictures::sharedSources(), this);
    m_model = new BrowseItemsModel(this);
    m_view = new QListView(this);
    m_view->setModel(m_model);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    // Hover has to be followed with no button pressed, because the delegate draws its highlight
    // from State_MouseOver.
    m_view->setMouseTracking(true);
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 12px; }"));
    if (kind != BrowseKind::genres) {
        // Icon mode lays the cards out in wrapping rows. Adjust lays them out again when the view
        // is resized, and Static keeps the user from dragging them about.
        m_view->setViewMode(QListView::IconMode);
        m_view->setResizeMode(QListView::Adjust);
        m_view->setMovement(QListView::Static);
        m_view->setUniformItemSizes(true);
    } else {
        m_view->setUniformItemSizes(true);
    }
    m_view->setItemDelegate(new BrowseItemDelegate(kind, *m_model, *m_pictures, this));
    m_stack->addWidget(m_view);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& index) { activate(index.row()); });
    // The whole viewport is repainted, so the signal needs no mapping from a track to its card.
    connect(m_pictures, &RowPictures::pictureChanged, m_view->viewport(), qOverload<>(&QWidget::update));

    // Both library signals matter: the items come from audioTracks(), while the choice of the
    // empty panel depends on tracks(), which counts videos too.
    connect(m_services.library, &LibraryModel::audioTracksChanged, this, &BrowsePage::reload);
    connect(m_services.library, &LibraryModel::tracksChanged, this, &BrowsePage::reload);
    connect(m_services.secure, &SecureModeLink::changed, this, &BrowsePage::reload);
    reload();
}

const QList<BrowseItem>& BrowsePage::items() const
{
    return m_model->items();
}

bool BrowsePage::isShowingEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void BrowsePage::activate(int index)
{
    // The range check also covers the row -1 of an invalid index, and a page without a drill-down
    // ignores clicks.
    if (index >= 0 && index < m_model->items().size() && m_services.drillDown)
        m_services.drillDown(m_model->items()[index].title);
}

void BrowsePage::reload()
{
    // sourceTracks is handed the Secure Mode state with both track lists, so every reload goes by
    // the mode as it is now.
    m_model->setItems(browseItems(m_kind, SongsPage::sourceTracks(m_services.secure->isActive(), m_services.secure->tracks(),
                                                                    m_services.library->audioTracks())));
    // "Library is empty" only when the library holds no tracks at all (videos count, Secure Mode
    // or not); music without albums, artists or genres to show leaves the list empty instead.
    m_stack->setCurrentWidget(m_services.library->tracks().isEmpty() ? m_empty : static_cast<QWidget*>(m_view));
    m_pictures->forgetAllBut({});
    layoutGrid();
}

void BrowsePage::layoutGrid()
{
    if (m_kind == BrowseKind::genres)
        return;
    // Never below one full card with its spacing, which also guarantees at least one column. A
    // viewport 700 px wide gives 699, then 699 / 172 = 4 columns of 174 px; together they take 696
    // and fit.
    const int width = std::max(kCardMinWidth + kGridSpacing, m_view->viewport()->width() - 1);
    const int columns = std::max(1, width / (kCardMinWidth + kGridSpacing));
    const int cell = width / columns;
    // The card's square is the cell less the spacing and the card's padding; the texts go below.
    m_view->setGridSize(QSize(cell, cell + kCardTextHeight));
}

void BrowsePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The number of columns depends on the width, so the grid is worked out again after each
    // resize.
    layoutGrid();
}

void BrowsePage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    OlvexBackdrop::paint(painter, rect(), this);
}

} // namespace varnel
