/*
 * Turns a close of the adopted window into a hide or a minimise and brings the window back on
 * request. adopt() installs the event filter that sees closes and losses of activation.
 * showMainWindow() may raise the window's level, which the filter later undoes through
 * restoreLevel(), and quitApplication() sets the flag that lets closes through.
 */
#include "shell/MainWindowKeeper.h"

#include "sharedui/OlvexWindowFit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSystemTrayIcon>

namespace varnel {

MainWindowKeeper& MainWindowKeeper::shared()
{
    static MainWindowKeeper keeper;
    return keeper;
}

void MainWindowKeeper::adopt(QWidget* window)
{
    if (!window || window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // A close let through while quitting must not delete a window that the application owns.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->installEventFilter(this);
}

bool MainWindowKeeper::trayAvailable() const
{
    return m_trayAvailable ? m_trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

bool MainWindowKeeper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Close && !m_quitting) {
            // Ignoring the event refuses the close; returning true below keeps the window's own
            // handler from seeing it.
            event->ignore();
            if (trayAvailable())
                m_window->hide();
            else
                m_window->showMinimized();
            return true;
        }
        if (event->type() == QEvent::WindowDeactivate && m_levelRaised)
            restoreLevel();
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowKeeper::showMainWindow()
{
    QWidget* window = m_window ? m_window.data() : findMainWindowByTitle();
    if (!window) {
        if (m_reopen)
            m_reopen();
        return;
    }
    QWidget* video = m_videoWindow ? m_videoWindow() : nullptr;
    const bool liftAboveVideo = video && video->isVisible() && (video->windowFlags() & Qt::WindowStaysOnTopHint);
    // Changing a window flag hides a visible window, so this comes before the show calls below.
    if (liftAboveVideo && !(window->windowFlags() & Qt::WindowStaysOnTopHint))
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    // The screen may have changed while the window was away.
    olvex::fitWindowToScreen(*window);
    window->raise();
    window->activateWindow();
    // Lowered again by the event filter when the window next loses activation.
    if (liftAboveVideo && window == m_window)
        m_levelRaised = true;
}

void MainWindowKeeper::restoreLevel()
{
    // Cleared first, so a deactivation caused by the flag change below does not start this again.
    m_levelRaised = false;
    if (!m_window)
        return;
    // Read before the flag change, which hides the window; a window that was already hidden stays
    // hidden.
    const bool visible = m_window->isVisible();
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (visible)
        m_window->show();
}

void MainWindowKeeper::quitApplication()
{
    // Set before quit(), which may ask the windows to close: the filter would refuse and the
    // application would keep running.
    m_quitting = true;
    QCoreApplication::quit();
}

QWidget* MainWindowKeeper::findMainWindowByTitle()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const QString title = widget->windowTitle();
        if (title == QLatin1String(kMainWindowTitle) || title == QLatin1String(kShortMainWindowTitle))
            return widget;
    }
    return nullptr;
}

} // namespace varnel
