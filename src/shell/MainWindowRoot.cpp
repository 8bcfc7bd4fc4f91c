/*
 * Shows one of two pages in a stacked layout and moves from the first to the second when the model
 * reports acceptance. Both the constructor and the model's signal go through follow(), which uses
 * the two page pointers to tell what has been made already.
 */
#include "shell/MainWindowRoot.h"

#include "shell/LegalAcceptanceModel.h"
#include "shell/LegalAcceptanceView.h"
#include "shell/WorkspaceShellView.h"

#include <QStackedLayout>

namespace varnel {

MainWindowRoot::MainWindowRoot(LegalAcceptanceModel& model, QWidget* parent)
    : MainWindowRoot(
          model, [&model] { return new LegalAcceptanceView(model); }, [] { return new WorkspaceShellView(); }, parent)
{
}

MainWindowRoot::MainWindowRoot(LegalAcceptanceModel& model, Factory makeLegalView, Factory makeShell, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_makeLegalView(std::move(makeLegalView))
    , m_makeShell(std::move(makeShell))
    , m_stack(new QStackedLayout(this))
{
    connect(&m_model, &LegalAcceptanceModel::hasAcceptedCurrentChanged, this, &MainWindowRoot::follow);
    // Picks the first page from the present state, since the signal reports only changes. If
    // acceptance already stands, shellShown() is emitted here, before a caller can connect;
    // showsShell() tells it afterwards.
    follow(m_model.hasAcceptedCurrent());
}

QWidget* MainWindowRoot::current() const
{
    return m_stack->currentWidget();
}

void MainWindowRoot::follow(bool accepted)
{
    if (!accepted) {
        // Acceptance is never withdrawn while the shell shows; only the first start gets here.
        if (!m_shell && !m_legal) {
            m_legal = m_makeLegalView();
            m_stack->addWidget(m_legal);
            m_stack->setCurrentWidget(m_legal);
        }
        return;
    }
    // A repeated report must not build a second shell.
    if (m_shell)
        return;
    m_shell = m_makeShell();
    m_stack->addWidget(m_shell);
    m_stack->setCurrentWidget(m_shell);
    if (m_legal) {
        // The legal view's button may be mid-click: let it go on the next turn.
        m_stack->removeWidget(m_legal);
        // Taking a widget out of the layout neither hides nor deletes it.
        m_legal->hide();
        m_legal->deleteLater();
        m_legal = nullptr;
    }
    emit shellShown();
}

} // namespace varnel
