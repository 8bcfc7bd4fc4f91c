#pragma once

#include <QObject>
#include <QStringList>

namespace varnel {

// The pieces start-up drives, each one call the application wires to the real model (the UI
// kit's theme, the artwork clean-up, the editor's launch hooks, the tray item, the tool
// self-test, the updater). Main thread.
class StartupServices {
public:
    virtual ~StartupServices() = default;
    // The UI kit's process-wide appearance: dark only, gold signature.
    virtual void applyAppearance() = 0;
    // retireOnlineArtworkCache with the standard user defaults.
    virtual void retireArtworkCache() = 0;
    // startEditorRunIfRequested, then startEditorSnapshotsIfRequested (they read the switches).
    virtual void runEditorLaunchHooks() = 0;
    // Makes the menu-bar (tray) item and keeps it for the life of the process.
    virtual void createTrayItem() = 0;
    // ToolSetupModel::runSelfTest: prints its report and ends the process itself.
    virtual void runToolSelfTest() = 0;
    // AppUpdater::shared().startIfNeeded().
    virtual void startUpdater() = 0;
    // The "-prepare FOLDER" run over `path` (the prepare queue's launch report).
    virtual void startPrepareRun(const QString& path) { Q_UNUSED(path); }
};

// The application's start-up order, apart from the windows it shows:
//   initialise(): appearance, the artwork-cache clean-up, then the editor's hooks queued for a
//   later turn of the event loop;
//   mainContentShown() (every time the main window's content appears): the tray item, made
//   once; the tool self-test when "-toolsetup-test" is an argument exactly, once; the updater
//   once the legal documents are accepted;
//   setAccepted(): the root view and the updater follow the acceptance flag at once.
// The "-prepare FOLDER" run starts, once, when the content shows with the documents accepted.
// The updater is started at most once per process and never before acceptance.
//
// Main thread only. `services` must outlive the sequence.
class StartupSequence : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kToolSelfTestSwitch = "-toolsetup-test";
    static constexpr const char* kPrepareSwitch = "-prepare";

    enum class RootView { LegalAcceptance, WorkspaceShell };
    Q_ENUM(RootView)

    StartupSequence(StartupServices& services, QStringList launchArguments, bool accepted, QObject* parent = nullptr);

    // Runs once; later calls do nothing.
    void initialise();
    void mainContentShown();
    void setAccepted(bool accepted);

    bool accepted() const { return m_accepted; }
    // What the main window shows: the acceptance view until the documents are accepted.
    RootView rootView() const { return m_accepted ? RootView::WorkspaceShell : RootView::LegalAcceptance; }
    bool updaterStarted() const { return m_updaterStarted; }

signals:
    void rootViewChanged(varnel::StartupSequence::RootView view);

private:
    void startUpdaterIfAccepted();
    void startPrepareIfAccepted();

    StartupServices& m_services;
    const QStringList m_arguments;
    bool m_accepted;
    bool m_initialised = false;
    bool m_contentShown = false;
    bool m_trayCreated = false;
    bool m_updaterStarted = false;
    bool m_prepareStarted = false;
};

} // namespace varnel
