#pragma once

#include "secure/SecureBrowser.h"

#include <QListWidget>

namespace varnel {

class SecureThumbs;

// The secure browser's icon view: one tile per folder, track and document in that order
// (folders first, in the given order). A video or PDF tile shows its thumbnail from
// SecureThumbs once rendered, and asks for it only when it is on screen; audio tiles never
// ask. One click acts on the tile. Main thread.
class SecureIconGrid : public QListWidget {
    Q_OBJECT
public:
    explicit SecureIconGrid(SecureThumbs& thumbs, QWidget* parent = nullptr);

    void setListing(QList<SecureFolderEntry> folders, QList<Track> tracks, QStringList documents);
    // The sub-line under a tile's name: "N items", a duration, "PDF", or a space.
    static QString subline(const SecureDetailRow& row);

signals:
    void actionChosen(const SecureRowAction& action);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void requestVisibleThumbnails();
    void applyThumbnail(const QString& key);
    QIcon tileIcon(const SecureDetailRow& row) const;

    SecureThumbs& m_thumbs;
    QList<SecureDetailRow> m_rows;
};

} // namespace varnel
