#pragma once

#include "pages/BrowseItems.h"
#include "pages/LibraryPageHooks.h"

#include <QWidget>

#include <functional>

class QListView;
class QStackedLayout;

namespace varnel {

class BrowseItemsModel;
class LibraryFolderBar;
class LibraryModel;
class RowPictures;
class SecureModeLink;

// The Albums and Artists pages (a grid of cards with artwork, at least 160 wide) and the
// Genres page (a list of rows), over the library's music or, in Secure Mode, the private
// music. A click hands the name to the drill-down, which shows Songs filtered to it. While the
// library holds no tracks the page shows "Library is empty". Main thread only; the models must
// outlive it.
class BrowsePage : public QWidget {
    Q_OBJECT
public:
    struct Services {
        LibraryModel* library = nullptr;
        SecureModeLink* secure = nullptr;
        std::function<void(const QString& name)> drillDown;
        // For the watched-folder bar's Secure Mode side.
        LibraryPageHooks hooks;
        RowPictures* pictures = nullptr;
    };

    BrowsePage(BrowseKind kind, Services services, QWidget* parent = nullptr);

    const QList<BrowseItem>& items() const;
    bool isShowingEmptyState() const;
    // A click on item `index`.
    void activate(int index);
    QListView* view() const { return m_view; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reload();
    void layoutGrid();

    BrowseKind m_kind;
    Services m_services;
    LibraryFolderBar* m_bar;
    QStackedLayout* m_stack;
    QWidget* m_empty;
    QListView* m_view;
    BrowseItemsModel* m_model;
    RowPictures* m_pictures;
};

} // namespace varnel
