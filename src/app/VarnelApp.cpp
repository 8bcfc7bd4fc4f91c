#include "app/VarnelApp.h"

#include "app/AppConvert.h"
#include "app/AppMediaServer.h"
#include "app/AppRadio.h"
#include "app/AppSecureMode.h"
#include "app/AppVideo.h"
#include "app/CollectionsPages.h"
#include "app/LibraryPages.h"
#include "app/SharedServices.h"
#include "app/WorkspacePageBuilders.h"
#include "editor/EditorScenarioRun.h"
#include "editor/EditorSnapshotRun.h"
#include "library/LibraryModel.h"
#include "library/MediaFiles.h"
#include "mediatools/ToolSelfTest.h"
#include "platform/NowPlayingCentre.h"
#include "platform/QuitSignals.h"
#include "platform/UserDefaults.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexTheme.h"
#include "shell/AppMenuBar.h"
#include "shell/AppUpdater.h"
#include "shell/LegalAcceptanceModel.h"
#include "shell/LibraryFileLookup.h"
#include "shell/MainWindowKeeper.h"
#include "shell/MainWindowSize.h"
#include "shell/MainWindowRoot.h"
#include "shell/MenuBarController.h"
#include "shell/OnlineArtworkRetirement.h"
#include "shell/OpenedFileRouter.h"
#include "shell/SettingsView.h"
#include "shell/ShellLinks.h"
#include "shell/ShellWindows.h"
#include "shell/SingleInstance.h"
#include "shell/StartupSequence.h"
#include "shell/UpdateResultDialog.h"
#include "shell/WindowRegistry.h"
#include "shell/WorkspacePages.h"
#include "video/VideoSession.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace varnel {
namespace {

// Tests learn that the window is up through this file; nothing else uses it.
void reportReadyForTests()
{
    const QByteArray path = qgetenv("VARNEL_TEST_READY_FILE");
    if (path.isEmpty())
        return;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::WriteOnly))
        file.write("ready\n");
}

class AppStartupServices final : public StartupServices {
public:
    void applyAppearance() override
    {
        olvex::OlvexAppearance::setPolicy(olvex::OlvexAppearancePolicy::darkOnly);
        olvex::OlvexTheme::setSignature(olvex::OlvexSignature::gold);
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            olvex::OlvexTheme::apply(*app);
    }
    void retireArtworkCache() override { retireOnlineArtworkCache(UserDefaults::shared()); }
    // The editor's self-checks, in this order; each reads its own switches and does nothing
    // without them.
    void runEditorLaunchHooks() override
    {
        startEditorRunIfRequested();
        startEditorSnapshotsIfRequested();
    }
    void createTrayItem() override
    {
        MenuBarController::Actions actions;
        actions.bookmark = [] { PlayerModel::shared().bookmarkCurrentPosition(); };
        actions.openApp = [] { MainWindowKeeper::shared().showMainWindow(); };
        actions.quit = [] { MainWindowKeeper::shared().quitApplication(); };
        m_tray = std::make_unique<MenuBarController>(NowPlayingHub::shared(), *ShellLinks::shared().secure, actions);
    }
    // The self-test ends the process with its verdict once it has printed it.
    void runToolSelfTest() override { QCoreApplication::exit(varnel::runToolSelfTest()); }
    void startUpdater() override { AppUpdater::shared().startIfNeeded(); }
    void startPrepareRun(const QString& path) override
    {
        if (video)
            video->startPrepareRun(path);
    }
    AppVideo* video = nullptr;

private:
    std::unique_ptr<MenuBarController> m_tray;
};

class SharedPlayer final : public OpenedFilePlayer {
public:
    void playOnly(const Track& track) override { PlayerModel::shared().play({track}, 0); }
};

class SharedVideoSession final : public OpenedFileVideoSession {
public:
    VideoSession* session = nullptr;
    void open(const Track& track) override
    {
        if (session)
            session->open(track, {}, std::nullopt);
    }
};

class KeptMainWindow final : public MainWindowPresenter {
public:
    void showMainWindow() override { MainWindowKeeper::shared().showMainWindow(); }
};

} // namespace

struct VarnelApp::Parts {
    // First, so the shared player and hub outlive every view and the tray built over them.
    std::unique_ptr<SharedServices> shared;
    SingleInstance instance;
    AppStartupServices services;
    SharedPlayer player;
    SharedVideoSession videoSession;
    KeptMainWindow presenter;
    std::unique_ptr<LibraryFileLookup> library;
    std::unique_ptr<OpenedFileRouter> router;
    std::unique_ptr<StartupSequence> startup;
    std::unique_ptr<QuitSignals> quitSignals;
    // Declared before the windows, so the video window goes before the session it shows.
    std::unique_ptr<AppVideo> video;
    // After the video, whose equaliser state it reads.
    std::unique_ptr<AppRadio> radio;
    WindowRegistry windows;
    std::unique_ptr<QMainWindow> mainWindow;
    QStringList launchFiles;
};

VarnelApp::VarnelApp(LaunchSwitches switches, QObject* parent)
    : QObject(parent)
    , m_switches(std::move(switches))
    , m_parts(std::make_unique<Parts>())
{
    m_parts->launchFiles = openedFilePaths(m_switches.files(), QDir::currentPath());
    if (const qsizetype unreadable = m_switches.unreadableFileNames())
        std::fprintf(stderr, "%s\n", qPrintable(unreadableNamesNotice(unreadable)));
}

VarnelApp::~VarnelApp() = default;

std::optional<int> VarnelApp::handOffToRunningInstance()
{
    // Command-line modes (self-test, server, preparation) always run on their own.
    QStringList arguments{QCoreApplication::applicationFilePath()};
    arguments += m_switches.arguments();
    if (!SingleInstance::isPlainFileLaunch(arguments))
        return std::nullopt;
    switch (m_parts->instance.handOffOrListen(m_parts->launchFiles)) {
    case SingleInstance::Role::HandedOff:
        return 0;
    case SingleInstance::Role::Unanswered:
        // A second full player would open the same library beside it: never start one.
        std::fputs("Olvex Varnel Media Player is already running but doesn't answer; nothing was opened. "
                   "Try again in a moment.\n",
            stderr);
        return 1;
    case SingleInstance::Role::Running:
    case SingleInstance::Role::Alone:
        break;
    }
    return std::nullopt;
}

void VarnelApp::start()
{
    Parts& parts = *m_parts;
    // The composition root: the player (which restores its queue now and saves its state when
    // the application quits), the hub and the seams between the floors.
    parts.shared = std::make_unique<SharedServices>();
    // The video session: the hub's video source, the video window and the music EQ's mirror.
    parts.video = std::make_unique<AppVideo>(parts.windows);
    parts.videoSession.session = &parts.video->session();
    parts.services.video = parts.video.get();
    // The radio: the hub's radio source and the radio the music player stops.
    parts.radio = std::make_unique<AppRadio>(parts.video->equalizer());
    VideoSession* session = &parts.video->session();
    const VideoOpener openVideos = [session](const Track& first, const QList<Track>& queue) {
        session->open(first, queue, std::nullopt);
    };
    registerCollectionsPages(WorkspacePages::shared(), openVideos);
    registerLibraryPages(WorkspacePages::shared(), openVideos, registerDocumentViewer(parts.windows));
    // Before Secure Mode, so a quit ends the conversions while the vault is still attached.
    wireConvertQueue();
    wireSecureMode(parts.video->session());
    registerWorkspacePageBuilders(WorkspacePages::shared(), parts.video->nowPlayingSource());
    clearFilterWhenSecureModeCloses(LibraryModel::shared());
    LegalAcceptanceModel& legal = LegalAcceptanceModel::shared();

    QStringList launchArguments{QCoreApplication::applicationFilePath()};
    launchArguments += m_switches.arguments();
    parts.startup = std::make_unique<StartupSequence>(parts.services, launchArguments, legal.hasAcceptedCurrent());
    parts.startup->initialise();

    // The desktop's media controls bring the player's window forward.
    connect(&NowPlayingCentre::shared(), &NowPlayingCentre::raiseRequested, this,
        [] { MainWindowKeeper::shared().showMainWindow(); });

    wireMediaServer(m_switches);
    registerShellWindows(parts.windows);
    parts.windows.followVideoWindowRequests();
    WindowRegistry* windows = &parts.windows;
    ShellLinks::shared().openSettings = [windows] { windows->open(QString::fromLatin1(SettingsView::kWindowID)); };

    auto* window = new QMainWindow();
    parts.mainWindow.reset(window);
    // The window group's title: the display name and "Beta".
    window->setWindowTitle(QStringLiteral("Olvex Varnel Media Player Beta"));
    MainWindowSize::applyFirst(*window);
    olvex::OlvexWindowBackground::install(window);
    auto* root = new MainWindowRoot(legal);
    window->setCentralWidget(root);

    AppMenuBar::install(*window, parts.windows, ShellLinks::shared().openSettings, parts.video->menuCommands());
    new UpdateResultDialog(AppUpdater::shared(), desktopWindowHooks(window), window);

    MainWindowKeeper& keeper = MainWindowKeeper::shared();
    keeper.adopt(window);
    keeper.setVideoWindow([windows] { return windows->window(QStringLiteral("video-player")); });

    parts.library = std::make_unique<LibraryFileLookup>(LibraryModel::shared());
    parts.router = std::make_unique<OpenedFileRouter>(*parts.library, parts.player, parts.videoSession, parts.presenter,
                                                      legal.hasAcceptedCurrent());
    connect(&legal, &LegalAcceptanceModel::hasAcceptedCurrentChanged, this, [&parts](bool accepted) {
        parts.startup->setAccepted(accepted);
        parts.router->setAccepted(accepted);
    });
    connect(&parts.instance, &SingleInstance::filesReceived, this, [&parts](const QStringList& paths) {
        if (paths.isEmpty())
            MainWindowKeeper::shared().showMainWindow();
        else
            parts.router->handOver(paths);
    });

    parts.quitSignals = std::make_unique<QuitSignals>();
    connect(parts.quitSignals.get(), &QuitSignals::quitRequested, this, [] { MainWindowKeeper::shared().quitApplication(); });

    window->show();
    QTimer::singleShot(0, this, [&parts] {
        reportReadyForTests();
        parts.router->handOver(parts.launchFiles);
        parts.startup->mainContentShown();
    });
    connect(root, &MainWindowRoot::shellShown, this, [&parts] { parts.startup->mainContentShown(); });
}

} // namespace varnel
