#pragma once

#include "secure/SecureBrowser.h"

#include <QTableWidget>

namespace varnel {

// The secure browser's detail view: Name (symbol and name), Kind, Duration / Items and Size,
// folders first, then tracks, then documents; several rows may be selected, and a
// double-click acts on one of them (secureRowAction over rows read afresh). Main thread.
class SecureDetailTable : public QTableWidget {
    Q_OBJECT
public:
    explicit SecureDetailTable(QWidget* parent = nullptr);

    // `sizes`: the files' sizes read with the listing; a file without one shows "—".
    void setListing(QList<SecureFolderEntry> folders, QList<Track> tracks, QStringList documents, SecureFileSizes sizes = {});
    // Acts on the selection as a double-click does.
    void openRow();
    QSet<QString> selectedIDs() const;

signals:
    void actionChosen(const SecureRowAction& action);

private:
    QList<SecureFolderEntry> m_folders;
    QList<Track> m_tracks;
    QStringList m_documents;
    SecureFileSizes m_sizes;
};

} // namespace varnel
