#pragma once

#include "library/FolderNode.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace varnel {

// The secure browser's path bar: "Secure" › root › folders (secureCrumbs), the last crumb
// semibold in gold, the others in the secondary colour; a click chooses that crumb's folder.
// Main thread.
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

    QList<FolderNode> m_roots;
    std::optional<QString> m_currentPath;
    QHBoxLayout* m_row = nullptr;
};

} // namespace varnel
