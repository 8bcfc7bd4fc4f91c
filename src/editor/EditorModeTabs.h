#pragma once

#include "editor/EditorMode.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace varnel {

class EditorModel;

// The editor's six mode tabs on the chrome bar; the selected one on the accent fill. A click
// sets the model's mode and nothing else. Main thread; the model must outlive it.
class EditorModeTabs : public QWidget {
public:
    static constexpr int kMaxWidth = 760;

    explicit EditorModeTabs(EditorModel& model, QWidget* parent = nullptr);

    // The tab's title and symbol name of `mode`.
    static QString title(EditorMode mode);
    static QString symbol(EditorMode mode);

    QList<QAbstractButton*> tabs() const { return m_tabs; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    EditorModel& m_model;
    QList<QAbstractButton*> m_tabs;
};

} // namespace varnel
