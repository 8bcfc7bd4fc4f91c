/*
 * Fills a four-column table from a listing and turns a double-click into an action. setListing()
 * keeps the listing's parts as members and draws the rows that secureDetailRows makes of them;
 * each row's id is stored in its Name cell. openRow() builds the rows again from those members and
 * looks up the selected ids in them, so the table's texts are never parsed back.
 */
#include "secure/SecureDetailTable.h"

#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"
#include "sharedui/OlvexTokens.h"

#include <QHeaderView>

namespace varnel {
namespace {

// The order must match the header labels in the constructor and the texts in setListing(), which
// are indexed by these values.
enum Column { name, kind, detail, size };

QString symbolOf(const SecureDetailRow& row)
{
    if (row.isFolder)
        return QStringLiteral("folder.fill");
    if (row.kind == QLatin1String("Video"))
        return QStringLiteral("film");
    if (row.kind == QLatin1String("PDF"))
        return QStringLiteral("doc.text.fill");
    // Reached by audio rows, and by any kind not tested above.
    return QStringLiteral("music.note");
}

} // namespace

SecureDetailTable::SecureDetailTable(QWidget* parent)
    : QTableWidget(0, 4, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Kind"), QStringLiteral("Duration / Items"), QStringLiteral("Size")});
    horizontalHeader()->setSectionResizeMode(Column::name, QHeaderView::Stretch);
    setColumnWidth(Column::kind, 70);
    setColumnWidth(Column::detail, 110);
    setColumnWidth(Column::size, 90);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Unlike NoContextMenu, this doesn't pass the request on to the parent widget, so no menu of
    // the parent's opens over the table either.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setShowGrid(false);
    // The clicked cell's position is ignored: openRow() goes by the selection.
    connect(this, &QTableWidget::cellDoubleClicked, this, [this] { openRow(); });
}

void SecureDetailTable::setListing(QList<SecureFolderEntry> folders, QList<Track> tracks, QStringList documents, SecureFileSizes sizes)
{
    m_folders = std::move(folders);
    m_tracks = std::move(tracks);
    m_documents = std::move(documents);
    m_sizes = std::move(sizes);
    const QList<SecureDetailRow> rows = secureDetailRows(m_folders, m_tracks, m_documents, m_sizes);
    // Removes the old items but keeps the headers, which clear() would remove as well.
    clearContents();
    setRowCount(int(rows.size()));
    const QColor secondary = olvex::OlvexTheme::textSecondary(this);
    for (int r = 0; r < rows.size(); ++r) {
        const SecureDetailRow& row = rows[r];
        const QColor tint = row.isFolder ? olvex::OlvexSemantic::gold.color(this) : olvex::OlvexTheme::accent(this);
        auto* nameItem = new QTableWidgetItem(QIcon(QPixmap::fromImage(olvex::OlvexIcons::render(symbolOf(row), QSizeF(11, 11), tint, devicePixelRatioF()))),
                                              row.name);
        nameItem->setData(Qt::UserRole, row.id);
        setItem(r, Column::name, nameItem);
        const QStringList others{row.kind, row.detail, row.size};
        for (int c = Column::kind; c <= Column::size; ++c) {
            // Name is column 0 and has its own item, so the other texts are shifted by one: Kind
            // (1) takes others[0] and Size (3) takes others[2].
            auto* item = new QTableWidgetItem(others[c - 1]);
            item->setForeground(secondary);
            setItem(r, c, item);
        }
    }
}

QSet<QString> SecureDetailTable::selectedIDs() const
{
    QSet<QString> ids;
    // Gives one index per selected row, in the Name column, the only one whose items hold the id.
    for (const QModelIndex& index : selectionModel()->selectedRows(Column::name))
        ids.insert(index.data(Qt::UserRole).toString());
    return ids;
}

void SecureDetailTable::openRow()
{
    // The page checks the row again before it acts (it may lead elsewhere by then).
    const SecureRowAction action = secureRowAction(secureDetailRows(m_folders, m_tracks, m_documents), selectedIDs());
    if (!std::holds_alternative<std::monostate>(action))
        emit actionChosen(action);
}

} // namespace varnel
