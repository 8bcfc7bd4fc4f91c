#pragma once

#include "shell/PaletteEntry.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace varnel {

class WorkspaceRouter;

// The command palette: a dimmer over the whole shell with a panel near the top holding a
// search field, the first nine matches of PaletteEntry::filter (the first highlighted; Return
// opens it) or a no-match note, and a footer. A chosen row opens its page through the router,
// which closes the palette; a click on the dimmer and Escape close it too. The shell makes a
// new palette each time it opens, so every opening starts with an empty query.
//
// Main thread only. The router must outlive the view.
class CommandPaletteView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 9;
    static constexpr int kPanelWidth = 540;
    static constexpr int kPanelTop = 70;
    static constexpr int kMaxResultsHeight = 320;
    static constexpr int kNoMatchPadding = 18;

    explicit CommandPaletteView(WorkspaceRouter& router, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_field; }
    // The entries the rows show now, in order.
    QList<PaletteEntry> shownEntries() const { return m_shown; }
    // The row buttons, in order (for tests and the focus chain).
    QList<QWidget*> rowButtons() const { return m_rows; }
    // The no-match note while it is shown, else null.
    QLabel* noMatchLabel() const;
    QWidget* panel() const { return m_panel; }

    void openFirstResult();
    void close();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildResults();

    WorkspaceRouter& m_router;
    QWidget* m_panel;
    QLineEdit* m_field;
    QScrollArea* m_scroll;
    QWidget* m_resultList;
    QVBoxLayout* m_resultLayout;
    QWidget* m_noMatchBox;
    QLabel* m_noMatch;
    QList<PaletteEntry> m_shown;
    QList<QWidget*> m_rows;
};

} // namespace varnel
