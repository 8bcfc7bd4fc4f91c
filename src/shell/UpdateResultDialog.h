#pragma once

#include "shell/ShellWindowHooks.h"

#include <QObject>
#include <QPointer>

#include <QMessageBox>

namespace varnel {

class AppUpdater;

// The updater's own small dialogs. After every check the user asked for it shows the outcome
// ("You're up to date", the error, or the new version); after an automatic check only a new
// version. A new version comes with "Open Download Page", which opens the release's page in
// the browser, and "Not Now". One dialog at a time: a newer result replaces an open one.
//
// Main thread only. The updater is not owned and must outlive the presenter.
class UpdateResultDialog : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDownloadButton = "Open Download Page";
    static constexpr const char* kLaterButton = "Not Now";

    UpdateResultDialog(AppUpdater& updater, ShellWindowHooks hooks, QObject* parent = nullptr);
    ~UpdateResultDialog() override;

    // The dialog on screen, null when none.
    QMessageBox* dialog() const { return m_dialog; }

private:
    void present(bool userInitiated);

    AppUpdater& m_updater;
    ShellWindowHooks m_hooks;
    QPointer<QMessageBox> m_dialog;
};

} // namespace varnel
