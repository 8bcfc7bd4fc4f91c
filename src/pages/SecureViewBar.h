#pragma once

#include "library/FolderNode.h"
#include "secure/SecureBrowser.h"

#include <QWidget>

#include <optional>

class QButtonGroup;

namespace varnel {

class SecureBreadcrumb;

// The Folders page's strip under the folder bar while Secure Mode is on: a segmented picker of
// the secure browser's view modes (tree, icons, details) and, outside the tree, the path bar
// of the folder shown. It holds no state of its own: the page sets the mode and the path and
// hears the user's choices. Main thread.
class SecureViewBar : public QWidget {
    Q_OBJECT
public:
    explicit SecureViewBar(QWidget* parent = nullptr);

    void setMode(SecureViewMode mode);
    void setCrumbs(QList<FolderNode> roots, const std::optional<QString>& path);
    SecureBreadcrumb* breadcrumb() const { return m_crumbs; }

signals:
    void modeChosen(SecureViewMode mode);
    void pathChosen(const std::optional<QString>& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup* m_modes;
    SecureBreadcrumb* m_crumbs;
};

} // namespace varnel
