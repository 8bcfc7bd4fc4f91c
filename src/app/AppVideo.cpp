#include "app/AppVideo.h"

#include "app/NowPlayingVideoAdapter.h"
#include "collections/PlaylistsModel.h"
#include "library/LibraryModel.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/StalePartSweep.h"
#include "mediatools/StreamProbe.h"
#include "mediatools/ToolInstaller.h"
#include "mediatools/VideoPreparer.h"
#include "platform/UserDefaults.h"
#include "platform/media/GstPlayer.h"
#include "playback/BookmarksModel.h"
#include "playback/HistoryModel.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "secure/SecureMode.h"
#include "subtitles/SubtitleSearchWindow.h"
#include "shell/AppNotifications.h"
#include "shell/AppInfo.h"
#include "shell/ShellLinks.h"
#include "shell/ShellWindowHooks.h"
#include "shell/WindowRegistry.h"
#include "video/PopoutControlGroup.h"
#include "video/PrepareLaunchReport.h"
#include "video/PrepareQueue.h"
#include "video/VideoControls.h"
#include "video/VideoControlsSession.h"
#include "video/VideoEQState.h"
#include "video/VideoPlayerWindow.h"
#include "video/VideoSession.h"
#include "video/VideoTransportSource.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace varnel {
namespace {

// Gives null when the registry returns no window or one of another class, so callers must check
// the result.
VideoPlayerWindow* videoWindowIn(const WindowRegistry& windows)
{
    return qobject_cast<VideoPlayerWindow*>(windows.window(QString::fromLatin1(WindowRegistry::kVideoPlayer)));
}

// What the shell's views read of the video session.
class SessionLink final : public VideoSessionLink {
public:
    SessionLink(VideoSession& session, WindowRegistry& windows)
        : m_session(session)
        , m_windows(windows)
    {
        // One signal is connected straight to the other, so each change of the session is passed
        // on as the link's own; the connection ends with whichever object goes first.
        connect(&session, &VideoSession::changed, this, &VideoSessionLink::changed);
    }

    PlaybackPresentation presentation() const override { return m_session.presentation(); }
    // The shell has nothing to give for the session's second argument, so it goes in empty.
    void open(const Track& track, std::optional<double> startSeconds) override { m_session.open(track, {}, startSeconds); }
    // Asked of the registry each time and not kept, so the link holds no pointer to a window that
    // has since been closed.
    QWidget* window() const override { return videoWindowIn(m_windows); }
    media::Player* player() const override { return m_session.player(); }
    std::optional<VideoResumeCandidate> resumeCandidate(const QList<Track>& tracks) const override
    {
        // The remembered video comes as a pair, whose first and second parts fill the candidate in
        // that order; no pair gives no candidate.
        const auto last = m_session.restoreLastVideo(tracks);
        return last ? std::optional(VideoResumeCandidate{last->first, last->second}) : std::nullopt;
    }

private:
    VideoSession& m_session;
    WindowRegistry& m_windows;
};

// The status bar's view of the prepare queue.
class PrepareLink final : public PrepareQueueLink {
public:
    explicit PrepareLink(PrepareQueue& queue)
        : m_queue(queue)
    {
        connect(&queue, &PrepareQueue::changed, this, &PrepareQueueLink::changed);
    }
    std::optional<QString> summary() const override { return m_queue.summary(); }

private:
    PrepareQueue& m_queue;
};

// Blocks in a nested event loop until the user answers. Only a click on the replace button, or
// Enter while it is the default, gives true; Cancel, Escape and closing the box all give false.
bool confirmConvertAndReplace(const QString& message, const QString& informativeText)
{
    QMessageBox box(QMessageBox::Warning, QString(), message);
    box.setInformativeText(informativeText);
    // The doubled ampersand shows as a single one; alone it would mark a keyboard shortcut.
    QPushButton* replace = box.addButton(QStringLiteral("Convert && Replace"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(replace);
    box.exec();
    return box.clickedButton() == replace;
}

// The queue needs these services to be constructed, yet its preparations need the queue as their
// context. The caller therefore passes the address of a pointer that is still null and fills it
// once the queue exists. That pointer must stay in place as long as the services are used.
PrepareQueue::Services prepareServices(QObject** context)
{
    PrepareQueue::Services services;
    services.libraryTrack = [](const QString& id) { return LibraryModel::shared().track(id); };
    services.existingCopy = [](const QString& path) {
        return ConvertedCopyStore::existingCopy(path, QStringLiteral("mp4"));
    };
    services.prepare = [context](const VideoPreparer::Request& request, VideoPreparer::Completion done) {
        // The pointer is followed at the time of the call, not when the services are made, so it
        // finds the queue stored in the meantime.
        VideoPreparer::prepare(request, std::move(done), *context);
    };
    services.replaceOriginal = [](const QString& original, const QString& copy) {
        return ConvertedCopyStore::replaceOriginal(original, copy);
    };
    // Bookmarks and resume positions, playlist entries, then the library row.
    services.rekey = [](const QString& from, const QString& to) {
        BookmarksModel::shared().rekey(from, to);
        PlaylistsModel::shared().rekeyTrack(from, to);
        LibraryModel::shared().renameTrack(from, to);
    };
    services.rescanLibrary = [] { LibraryModel::shared().rescan(); };
    services.confirm = confirmConvertAndReplace;
    return services;
}

} // namespace

// Members are destroyed last to first, so each one stands below what it uses: the report and link
// go before the queue, the adapter and controls before the session, and the equaliser, which the
// session's players read, goes last.
struct AppVideo::Parts {
    VideoEQState equalizer;
    std::unique_ptr<VideoSession> session;
    std::unique_ptr<VideoTransportSource> transport;
    std::unique_ptr<SessionLink> link;
    std::unique_ptr<SessionVideoControls> controls;
    std::unique_ptr<NowPlayingVideoAdapter> nowPlaying;
    QObject* prepareContext = nullptr; // the queue, for the preparer's answers
    std::unique_ptr<PrepareQueue> prepareQueue;
    std::unique_ptr<PrepareLink> prepareLink;
    std::unique_ptr<PrepareLaunchReport> prepareReport;
    PrepareQueueLink* standInPrepareLink = nullptr;
    VideoSessionLink* standInLink = nullptr;  // what the shell's link was before
    TransportSource* standInSource = nullptr; // what the hub's video source was before
};

AppVideo::AppVideo(WindowRegistry& windows)
    : m_parts(std::make_unique<Parts>())
{
    // Parts lives on the heap and doesn't move, so the callbacks below may keep references and
    // pointers into it after the constructor returns.
    Parts& parts = *m_parts;
    VideoEQState* equalizer = &parts.equalizer;
    WindowRegistry* registry = &windows;

    VideoSession::Services services;
    services.defaults = &UserDefaults::shared();
    services.equalizer = equalizer;
    services.makePlayer = [equalizer] {
        media::GstPlayer::Options options;
        options.equalizer = equalizer;
        return std::make_unique<media::GstPlayer>(options);
    };
    services.musicIsPlaying = [] { return PlayerModel::shared().state() == PlaybackState::Playing; };
    // A toggle would start music that is paused, so this pauses only when musicIsPlaying holds at
    // the time of the call.
    services.pauseMusic = [] { PlayerModel::shared().togglePlayPause(); };
    services.musicHasPausedTrack = [] {
        PlayerModel& music = PlayerModel::shared();
        return music.state() == PlaybackState::Paused && music.currentTrack().has_value();
    };
    services.hub = [] { return &NowPlayingHub::shared(); };
    services.recordPlay = [](const QString& id) { HistoryModel::shared().record(id, PlayHistoryEntry::Kind::Video); };
    services.updateHistoryPosition = [](const QString& id, double seconds) {
        HistoryModel::shared().updatePosition(id, seconds);
    };
    services.secureModeActive = [] { return SecureMode::shared().isActive(); };
    services.secureTracks = [] { return SecureMode::shared().tracks(); };
    services.libraryTracks = [] { return LibraryModel::shared().tracks(); };
    services.cachedPrepared = [](const QString& path, VideoPreparer::LookupDone done) {
        VideoPreparer::cachedPrepared(path, std::move(done));
    };
    // Searched for at each call, so an ffmpeg installed while the program runs is found without a
    // restart.
    services.hasFFmpeg = [] { return ToolInstaller::locate(QStringLiteral("ffmpeg")).has_value(); };
    services.showNowPlaying = [] {
        AppNotifications::postOpenWorkspace(QStringLiteral("now-playing"), QStringLiteral("now-playing.main"));
    };
    services.openVideoWindow = [registry] { registry->open(QString::fromLatin1(WindowRegistry::kVideoPlayer)); };
    services.findVideoWindow = [registry]() -> VideoWindow* {
        VideoPlayerWindow* window = videoWindowIn(*registry);
        // The handle belongs to the window, so the pointer is good only while that window exists.
        return window ? &window->handle() : nullptr;
    };
    // The preparer and the picture check answer on the main thread, unless the session is gone.
    services.prepare = [&parts](const VideoPreparer::Request& request, VideoPreparer::Completion done) {
        // The session doesn't exist yet when this callback is made; capturing Parts and reading
        // the pointer at the call gives the finished session.
        VideoPreparer::prepare(request, std::move(done), parts.session.get());
    };
    services.videoTrackDecodes = [&parts](const QString& path, StreamProbe::DecodeCompletion done) {
        StreamProbe::videoTrackDecodes(path, std::move(done), parts.session.get());
    };
    parts.session = std::make_unique<VideoSession>(std::move(services));
    VideoSession* session = parts.session.get();

    parts.transport = std::make_unique<VideoTransportSource>(*session);
    // The hub's current source is read before it is replaced; otherwise the destructor would have
    // only our own transport to put back.
    parts.standInSource = NowPlayingHub::shared().core().video();
    NowPlayingHub::shared().setVideoSource(parts.transport.get());

    parts.controls = std::make_unique<SessionVideoControls>(*session);
    SessionVideoControls* controls = parts.controls.get();
    // The registry runs this factory when it needs the window, which may be long after start-up.
    // The window and its control group are built over the session and the controls, so both must
    // outlive them.
    windows.registerWindow(QString::fromLatin1(WindowRegistry::kVideoPlayer), [session, controls] {
        return new VideoPlayerWindow(*session, [controls]() -> QWidget* {
            return new PopoutControlGroup(*controls, NowPlayingHub::shared(), PlayerModel::shared());
        });
    });
    parts.link = std::make_unique<SessionLink>(*session, windows);
    parts.nowPlaying = std::make_unique<NowPlayingVideoAdapter>(*session, *controls, NowPlayingHub::shared());
    // "Search OpenSubtitles…" in either controls row opens Find Subtitles over that row's window.
    VideoControls::setSubtitleSearch([session](QWidget* row) {
        // The link opener is taken from the row that asked, so it belongs to the window the user
        // is in, be it the shell's or the popped-out one.
        presentSubtitleSearch(*session, row,
                              {desktopWindowHooks(row).openUrl, QString::fromLatin1(AppInfo::kSupportAddress)});
    });

    parts.prepareQueue = std::make_unique<PrepareQueue>(prepareServices(&parts.prepareContext));
    // Filled before the queue is shared or linked to the shell, so nobody can ask for a
    // preparation while the context is still null.
    parts.prepareContext = parts.prepareQueue.get();
    PrepareQueue::setShared(parts.prepareQueue.get());
    parts.prepareLink = std::make_unique<PrepareLink>(*parts.prepareQueue);
    // std::exchange installs the new link and returns the old one in a single step, here and for
    // the video link below.
    parts.standInPrepareLink = std::exchange(ShellLinks::shared().prepare, parts.prepareLink.get());
    parts.standInLink = std::exchange(ShellLinks::shared().video, parts.link.get());

    // The music player's equaliser reaches the video taps on every change of its settings.
    PlayerModel::shared().setVideoEqualizerMirror(
        [equalizer](const std::vector<double>& gainsDb, bool enabled) { equalizer->setBands(gainsDb, enabled); });
}

AppVideo::~AppVideo()
{
    // The body runs before m_parts is freed, so the callbacks and sources cleared here are gone
    // while the objects they point to still exist.
    PlayerModel::shared().setVideoEqualizerMirror(nullptr);
    VideoControls::setSubtitleSearch(nullptr);
    NowPlayingHub::shared().setVideoSource(m_parts->standInSource);
    if (ShellLinks::shared().video == m_parts->link.get())
        ShellLinks::shared().video = m_parts->standInLink;
    if (ShellLinks::shared().prepare == m_parts->prepareLink.get())
        ShellLinks::shared().prepare = m_parts->standInPrepareLink;
}

void AppVideo::startPrepareRun(const QString& path)
{
    // The report is kept once made, so the first call starts the run and later calls do nothing,
    // whatever path they bring.
    if (m_parts->prepareReport)
        return;
    // Leftovers of an earlier run on the same folder, such as one killed while it prepared; the
    // run starts at once, the part files it makes being too young to be swept.
    sweepStalePartFilesInBackground({path});
    m_parts->prepareReport = std::make_unique<PrepareLaunchReport>(*m_parts->prepareQueue, stdout);
    m_parts->prepareReport->start(path);
}

VideoSession& AppVideo::session()
{
    return *m_parts->session;
}

// Refers to a member of Parts, so whoever keeps it, as AppRadio's player factory does, must be
// gone before this object.
const media::EqualizerFeed& AppVideo::equalizer() const
{
    return m_parts->equalizer;
}

NowPlayingVideoSource& AppVideo::nowPlayingSource()
{
    return *m_parts->nowPlaying;
}

VideoMenuCommands AppVideo::menuCommands()
{
    // The commands capture the bare session pointer, so the menu must not call them after this
    // object is destroyed.
    VideoSession* session = m_parts->session.get();
    VideoMenuCommands commands;
    commands.popOut = [session] { session->popOut(); };
    commands.popIn = [session] { session->popIn(); };
    commands.toggleFullScreen = [session] { session->toggleFullScreen(); };
    commands.stop = [session] { session->stop(); };
    return commands;
}

} // namespace varnel
