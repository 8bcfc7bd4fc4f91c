#pragma once

#include "library/AudioDecodeTier.h"
#include "library/FolderNode.h"

#include <QAbstractListModel>

#include <optional>

namespace varnel {

class FoldersViewState;

// The Folders page's tree as one flat list of the rows on show: each open folder is followed
// by its subfolders (recursively) and then its own tracks; the children of a closed folder are
// never made, so a large library costs only its visible rows. Rebuilt whenever the roots or
// the open folders change. Main thread only.
class FolderTreeModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        int depth = 0;             // roots 0; a folder's tracks and subfolders one deeper
        const FolderNode* folder;  // the folder row's node, or the track's own folder
        const Track* track;        // null on a folder row
        bool isFolder() const { return track == nullptr; }
    };

    explicit FolderTreeModel(FoldersViewState& viewState, QObject* parent = nullptr);

    void setRoots(QList<FolderNode> roots);
    const QList<FolderNode>& roots() const { return m_roots; }
    const Row& row(int index) const { return m_rows[index]; }
    bool isExpanded(const QString& folderID) const;
    // The row of the track or folder with this id; -1 when not on show.
    int rowOf(const QString& id) const;

    // The music player's current track and whether it plays: the track rows repaint.
    void setCurrent(const std::optional<QString>& trackID, bool playing);
    const std::optional<QString>& currentTrackID() const { return m_currentID; }
    bool isPlaying() const { return m_playing; }

    int rowCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the folder name or the file name.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void rebuild();
    void append(const FolderNode& node, int depth);

    FoldersViewState& m_viewState;
    QList<FolderNode> m_roots;
    std::vector<Row> m_rows;
    std::optional<QString> m_currentID;
    bool m_playing = false;
};

} // namespace varnel
