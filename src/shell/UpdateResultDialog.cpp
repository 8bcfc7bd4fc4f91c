/*
 * Shows the outcome of an update check in a message box. Each checkFinished signal leads to
 * present(), which reads state and texts from the updater at that moment and decides whether to
 * show anything. The box is tracked through a QPointer because it can be deleted on closing, by
 * its parent window or from here.
 */
#include "shell/UpdateResultDialog.h"

#include "shell/AppUpdater.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace varnel {

UpdateResultDialog::UpdateResultDialog(AppUpdater& updater, ShellWindowHooks hooks, QObject* parent)
    : QObject(parent)
    , m_updater(updater)
    , m_hooks(std::move(hooks))
{
    connect(&m_updater, &AppUpdater::checkFinished, this, &UpdateResultDialog::present);
}

UpdateResultDialog::~UpdateResultDialog()
{
    // The box is not a child of this object, so it has to be deleted here; if it is already gone
    // the pointer is null and nothing happens.
    delete m_dialog.data();
}

void UpdateResultDialog::present(bool userInitiated)
{
    const AppUpdater::CheckState state = m_updater.checkState();
    const bool updateAvailable = state == AppUpdater::CheckState::UpdateAvailable;
    // Returning before the delete below means a silent automatic check leaves an open dialog in
    // place.
    if (!userInitiated && !updateAvailable)
        return;
    delete m_dialog.data();

    auto* box = new QMessageBox(QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(state == AppUpdater::CheckState::Failed ? QMessageBox::Warning : QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setText(m_updater.resultTitle());
    box->setInformativeText(m_updater.resultDetail());
    if (updateAvailable) {
        QPushButton* download = box->addButton(QString::fromLatin1(kDownloadButton), QMessageBox::AcceptRole);
        box->addButton(QString::fromLatin1(kLaterButton), QMessageBox::RejectRole);
        box->setDefaultButton(download);
        // Fixed when the dialog is built, so the button opens the page that goes with the result
        // on show.
        const QUrl page = m_updater.downloadPageUrl();
        connect(download, &QAbstractButton::clicked, this, [this, page] {
            if (m_hooks.openUrl && page.isValid())
                m_hooks.openUrl(page);
        });
    } else {
        box->setStandardButtons(QMessageBox::Ok);
    }
    m_dialog = box;
    // Returns at once instead of waiting for an answer, so m_dialog must already be set and the
    // buttons connected.
    box->open();
}

} // namespace varnel
