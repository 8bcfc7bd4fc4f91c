#pragma once

#include "platform/UserDefaults.h"
#include "platform/media/TestPlayer.h"
#include "playback/NowPlayingHub.h"
#include "video/VideoEQState.h"
#include "video/VideoSession.h"
#include "video/VideoWindow.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <map>

namespace varnel::test {

// A separate window that does what it is told at once, except full screen: the test answers a
// request with enterFullScreen()/leaveFullScreen(), or never.
class FakeVideoWindow final : public VideoWindow {
    Q_OBJECT
public:
    // The window's own code changes this only in enterFullScreen() and leaveFullScreen(), so after
    // showFullScreen() the session still sees the old state until the test answers.
    bool fullScreen = false;
    int fullScreenRequests = 0;
    int normalRequests = 0;
    int closes = 0;
    // Independent of `content`: setFrame() leaves contentSize() as it was, and resizeContent()
    // leaves the frame.
    QRect currentFrame{100, 100, 640, 360};
    // Set to std::nullopt for a window that can't tell its screen's free area.
    std::optional<QRect> screen = QRect(0, 0, 1440, 875);
    bool onTop = false;
    double opacity = 1;
    std::optional<double> aspect;
    QSize content{640, 360};

    bool isFullScreen() const override { return fullScreen; }
    void showFullScreen() override { ++fullScreenRequests; }
    void showNormal() override { ++normalRequests; }
    void close() override
    {
        // Counted before the signal, so a directly connected handler already sees the new count;
        // such handlers run before close() returns.
        ++closes;
        emit closed();
    }
    void raiseAndActivate() override {}
    QRect frame() const override { return currentFrame; }
    void setFrame(const QRect& frame) override { currentFrame = frame; }
    std::optional<QRect> availableGeometry() const override { return screen; }
    void setStaysOnTop(bool value) override { onTop = value; }
    void setOpacity(double value) override { opacity = value; }
    void setForcedAspect(std::optional<double> ratio) override { aspect = ratio; }
    QSize contentSize() const override { return content; }
    void resizeContent(const QSize& size) override { content = size; }

    void enterFullScreen()
    {
        // The flag changes before the signal, so a handler that asks isFullScreen() gets the new
        // state.
        fullScreen = true;
        emit fullScreenChanged(true);
    }
    void leaveFullScreen()
    {
        fullScreen = false;
        emit fullScreenChanged(false);
    }
};

// A session over test stand-ins: a manual-clock player, in-memory music and history, a
// preparer and picture check answered by the test, a manual scheduler.
class SessionFixture : public testing::Test {
protected:
    struct PendingPrepare {
        VideoPreparer::Request request;
        VideoPreparer::Completion done;
    };
    struct PendingCheck {
        QString path;
        StreamProbe::DecodeCompletion done;
    };

    SessionFixture()
        : defaults(dir.file(QStringLiteral("defaults.json")))
        , hub(&local, &radio, &videoSource)
    {
    }

    // A derived fixture that overrides this without calling it has to call makeSession() itself,
    // or `session` stays null.
    void SetUp() override { makeSession(); }

    // On a second call the new session is built while `session` still holds the old one, which is
    // destroyed only by the assignment at the end. The services read the fixture's fields when
    // called, so fields may be changed after this.
    void makeSession()
    {
        VideoSession::Services services;
        services.defaults = &defaults;
        services.equalizer = &equalizer;
        // player() casts to TestPlayer without a check, so this must go on making that type.
        services.makePlayer = [this] {
            ++playersMade;
            return std::make_unique<media::TestPlayer>();
        };
        services.musicIsPlaying = [this] { return musicPlaying; };
        services.pauseMusic = [this] {
            musicPlaying = false;
            ++musicPauses;
        };
        services.musicHasPausedTrack = [this] { return musicHasPausedTrack; };
        services.hub = [this] { return &hub; };
        services.recordPlay = [this](const QString& id) { recorded.append(id); };
        services.updateHistoryPosition = [this](const QString& id, double seconds) { positions[id] = seconds; };
        services.secureModeActive = [this] { return secure; };
        services.secureTracks = [this] { return secureTracks; };
        services.libraryTracks = [this] { return library; };
        // Answers at once from `cached`, or, while `holdLookups` is set, when the test says so;
        // with `realLookups`, the preparer looks in the store.
        services.cachedPrepared = [this](const QString& path, VideoPreparer::LookupDone done) {
            // Checked first: while it is set, neither `cached` nor `holdLookups` has a say.
            if (realLookups) {
                VideoPreparer::cachedPrepared(path, std::move(done), session.get());
                return;
            }
            // The answer is settled when the lookup is asked for, and the held call carries a
            // copy. An entry added to `cached` afterwards doesn't change what that call delivers.
            const auto found = cached.find(path);
            const auto answer = found == cached.end() ? std::nullopt : std::optional(found->second);
            if (holdLookups)
                heldLookups.push_back([done, answer] { done(answer); });
            else
                done(answer);
        };
        services.prepare = [this](const VideoPreparer::Request& request, VideoPreparer::Completion done) {
            prepares.push_back({request, std::move(done)});
        };
        services.videoTrackDecodes = [this](const QString& path, StreamProbe::DecodeCompletion done) {
            checks.push_back({path, std::move(done)});
        };
        services.hasFFmpeg = [this] { return ffmpeg; };
        services.showNowPlaying = [this] { ++nowPlayingShown; };
        // Without an openedWindow the request is only counted, as if the window never came up. The
        // session is looked up at the time of the call, so the window goes to the latest one.
        services.openVideoWindow = [this] {
            ++windowOpens;
            if (openedWindow)
                session->attachWindow(openedWindow);
        };
        services.findVideoWindow = [this]() -> VideoWindow* { return openedWindow; };
        services.schedule = [this](int ms, std::function<void()> call) { scheduled.push_back({ms, std::move(call)}); };
        session = std::make_unique<VideoSession>(std::move(services));
    }

    // A file in the fixture's folder (created) and its track.
    Track track(const QString& name, const QString& folder = {})
    {
        const QString relative = folder.isEmpty() ? name : folder + u'/' + name;
        Track result;
        result.id = dir.write(relative, QByteArray("x"));
        // Only the last suffix goes: "Film.en.mkv" gets the title "Film.en".
        result.title = QFileInfo(name).completeBaseName();
        return result;
    }

    // Waits until the loaded video's folder has answered: the queue and the subtitle files are
    // then complete (the folder is listed off the main thread).
    void waitForListing()
    {
        // A failed ASSERT leaves only this helper; the calling test is marked failed but runs on.
        ASSERT_TRUE(test::waitFor([this] { return !session->isListingFolder(); }));
    }

    media::TestPlayer* player() const { return static_cast<media::TestPlayer*>(session->player()); }

    // Runs the scheduled calls due within `ms` (in order of scheduling).
    void runScheduled(int ms)
    {
        // Due calls are taken out of the list before any of them runs, because a call may schedule
        // another and so invalidate the iterator. A call added that way waits for the next
        // runScheduled(), even with a delay of 0.
        std::vector<std::pair<int, std::function<void()>>> due;
        for (auto it = scheduled.begin(); it != scheduled.end();) {
            if (it->first <= ms) {
                due.push_back(std::move(*it));
                it = scheduled.erase(it);
            } else {
                // Time passes for the rest: with delays of 100 and 500 waiting, runScheduled(200)
                // runs the first and leaves the second with 300.
                it->first -= ms;
                ++it;
            }
        }
        for (auto& [delay, call] : due)
            call();
    }

    // Members are initialised in the order they stand here: `dir` has to precede `defaults`, which
    // takes a path in it, and the three sources precede the hub that is given their addresses.
    TempDir dir;
    UserDefaults defaults;
    VideoEQState equalizer;
    IdleTransportSource local;
    IdleTransportSource radio;
    IdleTransportSource videoSource;
    NowPlayingHub hub;
    bool musicPlaying = false;
    bool musicHasPausedTrack = false;
    int musicPauses = 0;
    QStringList recorded;
    std::map<QString, double> positions;
    bool secure = false;
    QList<Track> secureTracks;
    QList<Track> library;
    std::map<QString, VideoPreparer::Prepared> cached;
    bool holdLookups = false;
    std::vector<std::function<void()>> heldLookups;
    bool realLookups = false;
    std::vector<PendingPrepare> prepares;
    std::vector<PendingCheck> checks;
    bool ffmpeg = true;
    int nowPlayingShown = 0;
    int windowOpens = 0;
    int playersMade = 0;
    // The fixture never deletes it; the test owns the window.
    FakeVideoWindow* openedWindow = nullptr;
    std::vector<std::pair<int, std::function<void()>>> scheduled;
    // Last, so it is destroyed first, while the defaults, equalizer, hub and fields its services
    // point to still exist.
    std::unique_ptr<VideoSession> session;
};

} // namespace varnel::test
