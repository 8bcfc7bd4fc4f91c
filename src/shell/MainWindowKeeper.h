#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace varnel {

// Keeps the main window for the whole run: a click on its close button hides it when a tray
// item can bring it back, and minimises it when there is no tray (a desktop without a status
// area, the offscreen platform), so the window can always come back. showMainWindow() brings
// the same window back, active and in front, and within its screen's usable area.
//
// While a pinned video window floats above others, showing the main window lifts it to the
// same level (stays-on-top) until it next loses activation.
//
// Main thread only. The keeper holds the window weakly; the application owns it.
class MainWindowKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kMainWindowTitle = "Olvex Varnel Media Player";
    static constexpr const char* kShortMainWindowTitle = "Olvex Varnel";

    static MainWindowKeeper& shared();
    MainWindowKeeper() = default;

    // Takes the window as the main window (a repeat of the same window changes nothing).
    void adopt(QWidget* window);
    QWidget* window() const { return m_window; }

    void showMainWindow();
    // Lets the next close through and ends the application (tray and legal view "Quit").
    void quitApplication();

    // Whether a closed window should hide (true) or minimise (false); the tray's availability
    // by default.
    void setTrayAvailable(std::function<bool()> available) { m_trayAvailable = std::move(available); }
    // The separate video window when it exists (the video session's), for the level lift.
    void setVideoWindow(std::function<QWidget*()> videoWindow) { m_videoWindow = std::move(videoWindow); }
    // Called when no main window is known nor found by title (the application makes one).
    void setReopenHandler(std::function<void()> reopen) { m_reopen = std::move(reopen); }

    bool isLevelRaised() const { return m_levelRaised; }

    // The first top-level window titled "Olvex Varnel Media Player" or "Olvex Varnel".
    static QWidget* findMainWindowByTitle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restoreLevel();
    bool trayAvailable() const;

    QPointer<QWidget> m_window;
    std::function<bool()> m_trayAvailable;
    std::function<QWidget*()> m_videoWindow;
    std::function<void()> m_reopen;
    bool m_levelRaised = false;
    bool m_quitting = false;
};

} // namespace varnel
