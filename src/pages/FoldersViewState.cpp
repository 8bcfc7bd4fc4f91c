/*
 * Edits the set of open folder ids, emitting changed() only when the set really differs.
 */
#include "pages/FoldersViewState.h"

namespace varnel {

FoldersViewState& FoldersViewState::shared()
{
    static FoldersViewState* state = new FoldersViewState;
    return *state;
}

void FoldersViewState::toggle(const QString& folderID)
{
    // remove() is false when the id was absent, and only then is it inserted.
    if (!m_expanded.remove(folderID))
        m_expanded.insert(folderID);
    emit changed();
}

void FoldersViewState::expandRootsIfEmpty(const QList<FolderNode>& roots)
{
    if (!m_expanded.isEmpty() || roots.isEmpty())
        return;
    for (const FolderNode& root : roots)
        m_expanded.insert(root.id);
    emit changed();
}

void FoldersViewState::expand(const QStringList& folderIDs)
{
    const qsizetype before = m_expanded.size();
    for (const QString& id : folderIDs)
        m_expanded.insert(id);
    // Inserts only grow the set, so an equal size means every id was open already.
    if (m_expanded.size() != before)
        emit changed();
}

} // namespace varnel
