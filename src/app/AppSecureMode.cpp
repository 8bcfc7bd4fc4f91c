/*
 * Joins Secure Mode to the players, hub, radio, conversions, documents and vault through one table
 * of callbacks, and the documents window to the shared document session. The video session is
 * captured by reference, so it must outlive the mode's use of the table. The table is handed over
 * first, crash recovery runs next, and the quit handler is connected last.
 */
#include "app/AppSecureMode.h"

#include "collections/RadioPlayer.h"
#include "convert/ConvertModel.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "secure/DocumentSession.h"
#include "secure/DocumentViewerWindow.h"
#include "secure/SecureMode.h"
#include "secure/SecurePasswordDialog.h"
#include "secure/SecureThumbs.h"
#include "secure/SecureVault.h"
#include "shell/WindowRegistry.h"
#include "video/VideoSession.h"

#include <QCoreApplication>

namespace varnel {

void wireSecureMode(VideoSession& video)
{
    SecureModeWiring wiring;
    wiring.authenticate = &authenticateWithPasswordDialog;
    wiring.isVideoLoaded = [&video] { return video.currentTrack().has_value(); };
    wiring.hasMusicQueueItem = [] { return PlayerModel::shared().currentTrack().has_value(); };
    wiring.stopVideo = [&video] { video.stop(); };
    // The resume position is remembered before the stop, and the now-playing information is
    // refreshed after it, so it is built from the stopped player.
    wiring.stopMusic = [] {
        PlayerModel& player = PlayerModel::shared();
        player.rememberResumePosition();
        player.stop();
        player.updateNowPlayingInfo();
    };
    wiring.claimHubNone = [] { NowPlayingHub::shared().claim(NowPlayingHubCore::Source::None); };
    wiring.musicPath = []() -> std::optional<QString> {
        const std::optional<Track> track = PlayerModel::shared().currentTrack();
        // A track's id serves as its path here, as it does in videoPath and musicQueuePaths.
        return track ? std::optional(track->id) : std::nullopt;
    };
    wiring.videoPath = [&video]() -> std::optional<QString> {
        return video.currentTrack() ? std::optional(video.currentTrack()->id) : std::nullopt;
    };
    wiring.musicQueuePaths = [] {
        QStringList paths;
        for (const Track& track : PlayerModel::shared().queue().items)
            paths << track.id;
        return paths;
    };
    wiring.forgetMusic = [](const SecureModeWiring::PathMatch& matches) { PlayerModel::shared().forgetTracks(matches); };
    wiring.reloadStations = [](bool secure) {
        // Looked up at each call because AppRadio's destructor sets the shared radio to null;
        // without a radio nothing is reloaded.
        if (RadioPlayer* radio = RadioPlayer::shared())
            radio->reloadStations(secure);
    };
    wiring.stopConversions = [](const QStringList& roots, SecureModeWiring::Done done) {
        ConvertModel::shared().stopForSecureMode(roots, std::move(done));
    };
    wiring.clearThumbnails = [] { SecureThumbs::shared().clear(); };
    wiring.closePrivateDocument = [] { DocumentSession::shared().close(); };
    SecureVault& vault = SecureVault::shared();
    wiring.unlockVault = [&vault](std::function<void(std::optional<QString>, std::optional<QString>)> unlocked) {
        // The path and the notice are read inside the completion, once the unlock has ended, since
        // neither would be settled when unlock() is called.
        vault.unlock([&vault, unlocked = std::move(unlocked)] { unlocked(vault.mountedPath(), vault.unlockNotice()); });
    };
    wiring.lockVault = [&vault](SecureModeWiring::Done done) { vault.lock(std::move(done)); };
    wiring.lockVaultNow = [&vault] { vault.lockNow(); };

    SecureMode& mode = SecureMode::shared();
    mode.setWiring(std::move(wiring));
    // Comes after setWiring() so that the recovery finds the callbacks in place.
    mode.recoverAfterCrash();
    // Qt runs directly connected slots in the order they were connected, so the conversion queue's
    // quit step, wired earlier, comes before this one.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &mode, [&mode] { mode.prepareForQuit(); });
}

DocumentOpener registerDocumentViewer(WindowRegistry& windows)
{
    const QString id = QString::fromLatin1(DocumentSession::kWindowID);
    windows.registerWindow(id, [] { return new DocumentViewerWindow(DocumentSession::shared()); });
    // The opener keeps a reference to the registry, which must outlive it, and its own copy of the
    // id.
    return [&windows, id](const QString& path) {
        DocumentSession::shared().open(path);
        windows.open(id);
    };
}

} // namespace varnel
