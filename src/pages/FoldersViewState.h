#pragma once

#include "library/FolderNode.h"

#include <QObject>
#include <QSet>
#include <QString>

namespace varnel {

// Which folders of the Folders page's tree are open, by folder path. One shared instance
// lives for the run and is never saved: every launch starts folded, and the open folders
// survive leaving the page and a rebuilt tree. Main thread only.
class FoldersViewState : public QObject {
    Q_OBJECT
public:
    static FoldersViewState& shared();
    using QObject::QObject;

    const QSet<QString>& expandedFolders() const { return m_expanded; }
    bool isExpanded(const QString& folderID) const { return m_expanded.contains(folderID); }
    // Opens the folder, or closes it when open; the only way a folder closes.
    void toggle(const QString& folderID);
    // Opens every given root when nothing is open yet.
    void expandRootsIfEmpty(const QList<FolderNode>& roots);
    // Opens the folders (revealing the playing track); open ones stay open.
    void expand(const QStringList& folderIDs);

signals:
    void changed();

private:
    QSet<QString> m_expanded;
};

} // namespace varnel
