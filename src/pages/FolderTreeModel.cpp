/*
 * Turns nested folder nodes into the flat m_rows vector that the list view reads. Rows hold bare
 * pointers into m_roots, so both setRoots and rebuild clear and refill them inside a model reset.
 * Opening or closing a folder reaches rebuild through the view state's signal, while a change of
 * current track just reports the rows concerned.
 */
#include "pages/FolderTreeModel.h"

#include "pages/FoldersViewState.h"

#include <QFileInfo>

namespace varnel {

FolderTreeModel::FolderTreeModel(FoldersViewState& viewState, QObject* parent)
    : QAbstractListModel(parent)
    , m_viewState(viewState)
{
    connect(&m_viewState, &FoldersViewState::changed, this, &FolderTreeModel::rebuild);
}

void FolderTreeModel::setRoots(QList<FolderNode> roots)
{
    beginResetModel();
    m_roots = std::move(roots);
    m_rows.clear();
    for (const FolderNode& root : m_roots)
        append(root, 0);
    endResetModel();
}

void FolderTreeModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    for (const FolderNode& root : m_roots)
        append(root, 0);
    endResetModel();
}

void FolderTreeModel::append(const FolderNode& node, int depth)
{
    m_rows.push_back(Row{depth, &node, nullptr});
    if (!m_viewState.isExpanded(node.id))
        return;
    // Subfolders come before the folder's own tracks. An open root with one closed subfolder and
    // two tracks gives four rows at depths 0, 1, 1, 1.
    for (const FolderNode& subfolder : node.subfolders)
        append(subfolder, depth + 1);
    for (const Track& track : node.tracks)
        m_rows.push_back(Row{depth + 1, &node, &track});
}

bool FolderTreeModel::isExpanded(const QString& folderID) const
{
    return m_viewState.isExpanded(folderID);
}

int FolderTreeModel::rowOf(const QString& id) const
{
    for (std::size_t index = 0; index < m_rows.size(); ++index) {
        const Row& row = m_rows[index];
        if ((row.track ? row.track->id : row.folder->id) == id)
            return int(index);
    }
    return -1;
}

void FolderTreeModel::setCurrent(const std::optional<QString>& trackID, bool playing)
{
    if (trackID == m_currentID && playing == m_playing)
        return;
    // Both the old and the new current row need a repaint, so the old id is saved before it is
    // overwritten. When just the playing state changed, both ids are equal and the same row is
    // reported twice, which does no harm.
    const std::optional<QString> former = m_currentID;
    m_currentID = trackID;
    m_playing = playing;
    for (const std::optional<QString>& id : {former, m_currentID}) {
        if (!id)
            continue;
        if (const int index = rowOf(*id); index >= 0)
            emit dataChanged(this->index(index), this->index(index));
    }
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    if (!row.track)
        return row.folder->name;
    // A click on a track row plays it, which is what the row says to assistive tools.
    const QString fileName = QFileInfo(row.track->id).fileName();
    return role == Qt::AccessibleTextRole ? QStringLiteral("Play ") + fileName : fileName;
}

} // namespace varnel
