/*
 * Hands the page registry two builder lambdas, which run when a page is asked for, not at
 * registration. Each builder fills a Hooks struct with callbacks into the shared player, library,
 * Secure Mode and dialogs, then moves it into the new page, so the pages reach those subsystems
 * through the hooks. The shared radio must exist by the time the radio builder runs, while the
 * playlists builder also works without a library.
 */
#include "app/CollectionsPages.h"

#include "collections/PlaylistsModel.h"
#include "collections/PlaylistsPage.h"
#include "collections/RadioPage.h"
#include "collections/RadioPlayer.h"
#include "library/LibraryModel.h"
#include "library/SecureModeState.h"
#include "pages/LibraryPageHooks.h"
#include "playback/PlayerModel.h"
#include "secure/SecureMode.h"
#include "sharedui/OlvexFileDialog.h"
#include "shell/WorkspacePages.h"

#include <QApplication>
#include <QInputDialog>

namespace varnel {

void registerCollectionsPages(WorkspacePages& pages, VideoOpener openVideos)
{
    pages.registerPage(QStringLiteral("playlists.main"), [openVideos](const WorkspacePageContext& context) -> QWidget* {
        LibraryModel* library = context.library;
        PlaylistsPage::Hooks hooks;
        // With no library in the context each lookup answers nullopt, the same answer as for an
        // unknown id.
        hooks.libraryTrack = [library](const QString& id) { return library ? library->track(id) : std::nullopt; };
        // The music actions are made from the shared player once, when the page is built, and are
        // then kept inside the hook for each later play.
        hooks.play = [openVideos, music = MusicActions::of(PlayerModel::shared())](const QList<Track>& tracks,
                                                                                   qsizetype index, bool isVideo) {
            playBatch(PlayBatch{isVideo, tracks}, index, music, openVideos);
        };
        // Nullopt means the user cancelled. Accepting an empty field gives an empty string
        // instead, so a caller can tell the two apart.
        hooks.askName = [](const QString& title, const QString& accept, const QString& text) -> std::optional<QString> {
            QInputDialog dialog(QApplication::activeWindow());
            dialog.setWindowTitle(title);
            dialog.setLabelText(QString());
            dialog.setTextValue(text);
            dialog.setOkButtonText(accept);
            dialog.setCancelButtonText(QStringLiteral("Cancel"));
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            return dialog.textValue();
        };
        auto* page = new PlaylistsPage(PlaylistsModel::shared(), SecureModeState::shared(), std::move(hooks));
        // The page is the receiver, so Qt drops the connection when the page is destroyed and a
        // later library change can't reach a dead page.
        if (library)
            QObject::connect(library, &LibraryModel::tracksChanged, page, &PlaylistsPage::refresh);
        return page;
    });
    pages.registerPage(QStringLiteral("now-playing.radio"), [](const WorkspacePageContext&) -> QWidget* {
        RadioPlayer* radio = RadioPlayer::shared();
        if (!radio)
            return nullptr; // the shell shows its not-built page
        RadioPage::Hooks hooks;
        hooks.secureActive = [] { return SecureMode::shared().isActive(); };
        hooks.chooseListFiles = [](QWidget* parent) {
            return olvex::OlvexFileDialog::chooseOpenFiles(
                parent, QStringLiteral("Import Station List"), QString(),
                QStringLiteral("Station lists (*.m3u *.m3u8 *.pls *.txt);;All files (*)"));
        };
        return new RadioPage(*radio, PlayerModel::shared(), std::move(hooks));
    });
}

} // namespace varnel
