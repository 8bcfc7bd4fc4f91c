#pragma once

// Header-only fixtures for the shell's and the pages' view tests: the real library, history,
// bookmarks and music player over temporary files and a null audio output, fake radio and
// video sources, and links whose state the test sets.

#include "app/SharedServices.h"
#include "library/LibraryModel.h"
#include "platform/InMemoryKeychain.h"
#include "platform/NowPlayingCentre.h"
#include "platform/UserDefaults.h"
#include "platform/audio/NullOutput.h"
#include "playback/AudioPlayerEngine.h"
#include "playback/BookmarksModel.h"
#include "playback/HistoryModel.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "playback/PrivatePlayHistory.h"
#include "secure/SecureMode.h"
#include "server/MediaServer.h"
#include "shell/ShellLinks.h"
#include "shell/ToolSetupSource.h"
#include "shell/WorkspacePages.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QProcess>

#include <memory>

namespace varnel::test {

// The process's shared player and hub composed as the application composes them, for tests of
// what the program builds over PlayerModel::shared() and NowPlayingHub::shared(). Kept for the
// whole test program.
inline SharedServices& composeSharedServices()
{
    static SharedServices* services = new SharedServices;
    return *services;
}

// A player the test sets up by hand; records the commands it gets.
class ScriptedSource final : public TransportSource {
public:
    explicit ScriptedSource(QString name)
        : name(std::move(name))
    {
    }
    QString name;
    std::optional<QString> titleValue;
    std::optional<QString> subtitleValue;
    bool playing = false;
    bool hasPrevious = false;
    bool hasNext = false;
    double position = 0;
    double duration = 0;
    QStringList commands;

    std::optional<QString> title() const override { return titleValue; }
    std::optional<QString> subtitle() const override { return subtitleValue; }
    bool isPlaying() const override { return playing; }
    bool canSeek() const override { return false; }
    bool canPrevious() const override { return hasPrevious; }
    bool canNext() const override { return hasNext; }
    double positionSeconds() const override { return position; }
    double durationSeconds() const override { return duration; }
    double volume() const override { return 1; }
    void setVolume(double) override {}
    void togglePlayPause() override { commands << name + ":toggle"; }
    void previous() override { commands << name + ":previous"; }
    void next() override { commands << name + ":next"; }
    void seek(double) override {}
    void announce() { emit transportChanged(); }
};

// A decode cache that holds nothing; its decodes fail at once, or never end while `hold` is set
// (the player then shows that it prepares the track).
class NoDecoder final : public TrackDecoder {
public:
    bool hold = false;
    void lookUp(const QString&, std::function<void(const std::optional<QString>&)> done) override { done(std::nullopt); }
    void decode(const QString&, std::function<void(const DecodeOutcome&)> done) override
    {
        if (hold)
            m_held.push_back(std::move(done));
        else
            done(DecodeOutcome{std::nullopt, false, QStringLiteral("ffmpeg is not available.")});
    }
    bool isToolUsable() override { return hold; }

private:
    std::vector<std::function<void(const DecodeOutcome&)>> m_held;
};

class FakeVideoLink final : public VideoSessionLink {
public:
    PlaybackPresentation presentationValue = PlaybackPresentation::inlinePresentation();
    std::optional<VideoResumeCandidate> candidate;
    QList<std::pair<QString, std::optional<double>>> opened;

    PlaybackPresentation presentation() const override { return presentationValue; }
    std::optional<VideoResumeCandidate> resumeCandidate(const QList<Track>&) const override { return candidate; }
    void open(const Track& track, std::optional<double> start) override { opened.append({track.id, start}); }
    void announce() { emit changed(); }
};

// The real phone server on a port the kernel picks, serving nothing, its paired devices in
// memory; start() it to show it running.
struct TestMediaServer {
    InMemoryKeychain keychain;
    MediaServer server{[this] {
        MediaServer::Options options;
        options.port = 0;
        options.keychain = &keychain;
        return options;
    }()};
};

class FakePrepareLink final : public PrepareQueueLink {
public:
    std::optional<QString> text;
    std::optional<QString> summary() const override { return text; }
};

// Secure Mode whose entry succeeds at once (the real one asks for the password first).
class FakeSecureLink final : public SecureModeLink {
public:
    QList<Track> privateTracks;
    bool scanning = false;
    int enters = 0;
    int exits = 0;
    QList<Track> tracks() const override { return privateTracks; }
    bool isScanning() const override { return scanning; }
    void enter() override
    {
        ++enters;
        SecureMode::shared().setActive(true);
    }
    void exit() override
    {
        ++exits;
        SecureMode::shared().setActive(false);
    }
    void failWith(const QString& error) { setLastError(error); }
};

class FakeToolSetup final : public ToolSetupSource {
public:
    QList<ToolSetupRow> rowList;
    QStringList installs;
    int refreshes = 0;

    FakeToolSetup()
    {
        for (const ManagedTool& tool : ManagedTool::all())
            rowList.append(ToolSetupRow{tool, ToolMissing{}});
    }
    QList<ToolSetupRow> rows() const override { return rowList; }
    void refresh() override { ++refreshes; }
    void installTool(const QString& id) override
    {
        installs << id;
        setStatus(id, ToolDownloading{0});
    }
    void setStatus(const QString& id, const ToolStatus& status)
    {
        for (ToolSetupRow& row : rowList) {
            if (row.tool.id == id)
                row.status = status;
        }
        emit rowsChanged();
    }
};

inline Track makeTrack(const QString& path, const QString& title, const QString& artist = {}, const QString& album = {})
{
    Track track;
    track.id = path;
    track.title = title;
    track.artist = artist;
    track.album = album;
    return track;
}

// Makes a short file with ffmpeg's lavfi sources; false on failure.
inline bool makeMedia(const QStringList& lavfiArguments, const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + lavfiArguments + QStringList{path});
    return process.waitForFinished(60'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Everything the shell's views read, on temporary files. The settings and the bookmarks lie in
// folders of their own ("config", "data"), so a test can put a small disk over either.
struct ShellHarness {
    TempDir dir;
    UserDefaults defaults{dir.file("config/defaults.json")};
    LibraryModel library{dir.file("library.sqlite"), defaults};
    BookmarksModel bookmarks{dir.file("data/bookmarks.json")};
    HistoryModel history{defaults};
    NowPlayingCentre centre;
    NoDecoder decoder;
    audio::NullOutput* output = nullptr;
    std::unique_ptr<PlayerModel> player;
    ScriptedSource radio{"radio"};
    ScriptedSource video{"video"};
    std::unique_ptr<NowPlayingHub> hub;
    FakeVideoLink videoLink;
    TestMediaServer serverHarness;
    MediaServer& server = serverHarness.server;
    FakePrepareLink prepare;
    FakeSecureLink secure;
    FakeToolSetup tools;
    WorkspacePages pages;
    QList<Track> playerLibrary;

    ShellHarness()
    {
        SecureMode::shared().setActive(false);
        PrivatePlayHistory::shared().replace({});
        library.setStaleRescanDelayMs(3'600'000); // tests that want the rescan shorten it
        auto nullOutput = std::make_unique<audio::NullOutput>(audio::NullOutput::Mode::Manual);
        output = nullOutput.get();
        PlayerModel::Services services;
        services.engine = std::make_unique<AudioPlayerEngine>(std::move(nullOutput));
        services.defaults = &defaults;
        services.bookmarks = &bookmarks;
        services.history = &history;
        services.nowPlaying = &centre;
        services.decoder = &decoder;
        services.hub = [this] { return hub.get(); };
        services.libraryTracks = [this] { return playerLibrary; };
        services.recordPlay = [](const Track&) {};
        services.timing = PlayerModel::Timing{3'600'000, 10, 100};
        player = std::make_unique<PlayerModel>(std::move(services));
        hub = std::make_unique<NowPlayingHub>(player.get(), &radio, &video);
    }
    ~ShellHarness()
    {
        hub.reset();
        player.reset();
        SecureMode::shared().setActive(false);
        PrivatePlayHistory::shared().replace({});
    }

    // Waits until the file the player opens off the main thread has answered.
    bool settlePlayer()
    {
        return waitFor([this] { return !player->isOpeningFile(); }, 60'000);
    }

    ShellLinks links()
    {
        ShellLinks links;
        links.video = &videoLink;
        links.server = &server;
        links.prepare = &prepare;
        links.secure = &secure;
        links.tools = &tools;
        return links;
    }
};

// Runs queued calls (the views refresh on the next turn of the event loop).
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace varnel::test
