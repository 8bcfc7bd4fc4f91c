#pragma once

#include <QWidget>

#include <functional>

class QStackedLayout;

namespace varnel {

class LegalAcceptanceModel;

// The main window's content: the legal acceptance view while the current documents are not
// accepted, then the workspace shell, swapped in as soon as the model reports the acceptance
// (and kept from then on). Each is made only when first needed, so the shell and its models
// are not built before acceptance. `contentShown` runs every time the content appears (the
// start-up sequence creates the tray item and starts the updater from it).
//
// Main thread only; the model must outlive the root.
class MainWindowRoot : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;

    // Without factories: LegalAcceptanceView over `model` and WorkspaceShellView over the
    // shared models.
    explicit MainWindowRoot(LegalAcceptanceModel& model, QWidget* parent = nullptr);
    MainWindowRoot(LegalAcceptanceModel& model, Factory makeLegalView, Factory makeShell, QWidget* parent = nullptr);

    // The legal view or the shell, whichever shows now.
    QWidget* current() const;
    bool showsShell() const { return m_shell != nullptr; }

signals:
    // The shell replaced the legal view (or showed first).
    void shellShown();

private:
    void follow(bool accepted);

    LegalAcceptanceModel& m_model;
    Factory m_makeLegalView;
    Factory m_makeShell;
    QStackedLayout* m_stack;
    QWidget* m_legal = nullptr;
    QWidget* m_shell = nullptr;
};

} // namespace varnel
