/*
 * Connects a subtitle search to a video session and shows it in a window. The session is wrapped
 * in callbacks that look up the current track when called, so they follow track changes. The
 * settings and callbacks go to the controller first, since the dialog is built on it.
 */
#include "subtitles/SubtitleSearchWindow.h"

#include "mediatools/ConvertedCopyStore.h"
#include "subtitles/BakedConsumerKey.h"
#include "subtitles/SubtitleSearchController.h"
#include "subtitles/SubtitleSearchDialog.h"
#include "video/VideoSession.h"

#include <QPointer>

namespace varnel {

SubtitleSearchDialog* presentSubtitleSearch(VideoSession& session, QWidget* parent, SubtitleSearchShellLinks links)
{
    OpenSubtitlesClient::Settings settings;
    settings.endpoint = OpenSubtitlesEndpoint::builtIn();
    settings.builtInKey = bakedOpenSubtitlesConsumerKey();
    settings.supportAddress = links.supportAddress;

    // The controller may outlive the window and, in principle, the session.
    const QPointer<VideoSession> target(&session);
    SubtitleSearchController::Services services;
    services.video.currentVideoPath = [target]() -> std::optional<QString> {
        // A destroyed session and one without a track give the same answer: no path.
        if (!target || !target->currentTrack())
            return std::nullopt;
        return target->currentTrack()->id;
    };
    services.video.addSubtitleFile = [target](const QString& path) {
        if (target)
            target->addSubtitleFile(path);
    };
    services.convertedCopiesFolder = [] { return ConvertedCopyStore::appSupportDirectory(); };

    auto* controller = new SubtitleSearchController(std::move(settings), std::move(services));
    auto* dialog = new SubtitleSearchDialog(controller, std::move(links.openUrl), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // Runs after open(), so the window is already up when the first state loads.
    controller->loadInitialState();
    return dialog;
}

} // namespace varnel
