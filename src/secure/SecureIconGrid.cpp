/*
 * Shows a listing as tiles and opens one on a single click. setListing() keeps the rows and adds
 * one item per row in the same order, so an item's index is also its row's index. Tiles start with
 * a stored picture or a symbol; pictures are requested only for tiles in view, after a new
 * listing, a scroll or a resize. When SecureThumbs reports one stored, applyThumbnail() redraws
 * the tile with that id.
 */
#include "secure/SecureIconGrid.h"

#include "secure/SecureThumbs.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"
#include "sharedui/OlvexTokens.h"

#include <QScrollBar>

namespace varnel {
namespace {

constexpr int kRoleID = Qt::UserRole;
const QSize kTile(150, 130);
const QSize kPicture(130, 78);

bool wantsThumbnail(const SecureDetailRow& row)
{
    return row.kind == QLatin1String("Video") || row.kind == QLatin1String("PDF");
}

} // namespace

SecureIconGrid::SecureIconGrid(SecureThumbs& thumbs, QWidget* parent)
    : QListWidget(parent)
    , m_thumbs(thumbs)
{
    setViewMode(QListView::IconMode);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWrapping(true);
    setSpacing(14);
    setGridSize(kTile);
    setIconSize(kPicture);
    setWordWrap(true);
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Looked up by the id kept on the item, so an id no longer among the rows does nothing.
        const SecureRowAction action = secureRowAction(m_rows, item->data(kRoleID).toString());
        if (!std::holds_alternative<std::monostate>(action))
            emit actionChosen(action);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SecureIconGrid::requestVisibleThumbnails);
    connect(&m_thumbs, &SecureThumbs::imageStored, this, &SecureIconGrid::applyThumbnail);
}

QString SecureIconGrid::subline(const SecureDetailRow& row)
{
    // A single space stands in for the dash, so the label keeps its second line but shows nothing
    // there.
    if (row.isFolder)
        return row.detail == QStringLiteral("—") ? QStringLiteral(" ") : row.detail;
    if (row.kind == QLatin1String("PDF"))
        return QStringLiteral("PDF");
    return row.detail == QStringLiteral("—") ? QStringLiteral(" ") : row.detail;
}

QIcon SecureIconGrid::tileIcon(const SecureDetailRow& row) const
{
    if (wantsThumbnail(row)) {
        // The picture is fitted inside 130 by 78 without distortion: one of 1920 by 1080 becomes
        // 130 by 73. Without a stored picture the symbol below serves as placeholder.
        if (const std::optional<QImage> picture = m_thumbs.image(row.id))
            return QIcon(QPixmap::fromImage(picture->scaled(kPicture, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    QString symbol = QStringLiteral("music.note");
    QColor tint = olvex::OlvexTheme::accent(this);
    if (row.isFolder) {
        symbol = QStringLiteral("folder.fill");
        tint = olvex::OlvexSemantic::gold.color(this);
    } else if (row.kind == QLatin1String("Video")) {
        symbol = QStringLiteral("film");
    } else if (row.kind == QLatin1String("PDF")) {
        symbol = QStringLiteral("doc.text.fill");
        // Red at an alpha of 178 out of 255, about 70 percent opaque.
        tint = QColor(255, 0, 0, 178);
    }
    const double side = row.isFolder ? 44 : 30;
    return QIcon(QPixmap::fromImage(olvex::OlvexIcons::render(symbol, QSizeF(side, side), tint, devicePixelRatioF())));
}

void SecureIconGrid::setListing(QList<SecureFolderEntry> folders, QList<Track> tracks, QStringList documents)
{
    // Made without sizes, because a tile shows only the name and the subline.
    m_rows = secureDetailRows(folders, tracks, documents);
    clear();
    for (const SecureDetailRow& row : m_rows) {
        auto* item = new QListWidgetItem(tileIcon(row), row.name + QLatin1Char('\n') + subline(row), this);
        item->setData(kRoleID, row.id);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        item->setSizeHint(kTile);
    }
    requestVisibleThumbnails();
}

void SecureIconGrid::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // A resize can bring more tiles into view without moving the scroll bar, so the scroll signal
    // alone wouldn't ask for them.
    requestVisibleThumbnails();
}

void SecureIconGrid::requestVisibleThumbnails()
{
    const QRect shown = viewport()->rect();
    // Both bounds are tested because the rows are replaced before the items: during setListing()
    // the two counts can differ.
    for (int i = 0; i < count() && i < m_rows.size(); ++i) {
        const SecureDetailRow& row = m_rows[i];
        // Item rectangles are in viewport coordinates, so they already include the scroll offset;
        // a partly visible tile counts as shown.
        if (!wantsThumbnail(row) || !visualItemRect(item(i)).intersects(shown))
            continue;
        if (row.kind == QLatin1String("Video"))
            m_thumbs.requestVideo(row.id);
        else
            m_thumbs.requestPDF(row.id);
    }
}

void SecureIconGrid::applyThumbnail(const QString& key)
{
    for (int i = 0; i < count() && i < m_rows.size(); ++i) {
        // tileIcon() fetches the picture again by id; if it is no longer held, the tile gets its
        // symbol.
        if (m_rows[i].id == key)
            item(i)->setIcon(tileIcon(m_rows[i]));
    }
}

} // namespace varnel
