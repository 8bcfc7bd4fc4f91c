#pragma once

#include "library/FolderNode.h"
#include "secure/SecureBrowser.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace varnel {

// The secure browser's path bar: "Secure" › root › folders (secureCrumbs), the last crumb
// semibold in gold, the others in the secondary colour; a click chooses that crumb's folder.
// A path spelled below a root shows at once; one that only resolving can place (a link into a
// root) is resolved off the main thread, as its disk may not answer, and shows "Secure" alone
// until then. Main thread.
class SecureBreadcrumb : public QWidget {
    Q_OBJECT
public:
    explicit SecureBreadcrumb(QWidget* parent = nullptr);

    void setRoots(QList<FolderNode> roots);
    void setCurrentPath(std::optional<QString> path);
    const std::optional<QString>& currentPath() const { return m_currentPath; }
    // The crumb titles shown, in order.
    QStringList titles() const;

signals:
    // A crumb was clicked: its folder, none for the top level.
    void pathChosen(const std::optional<QString>& path);

private:
    void rebuild();
    void show(const QList<SecureCrumb>& crumbs);

    QList<FolderNode> m_roots;
    std::optional<QString> m_currentPath;
    QHBoxLayout* m_row = nullptr;
    // Counts the rebuilds: a resolved answer shows only when no rebuild came after its own.
    quint64 m_rebuilds = 0;
};

} // namespace varnel
