#include "app/CollectionsPages.h"

#include "collections/RadioPage.h"
#include "collections/RadioPlayer.h"
#include "playback/PlayerModel.h"
#include "secure/SecureMode.h"
#include "shell/WorkspacePages.h"

#include <QFileDialog>

namespace varnel {

void registerCollectionsPages(WorkspacePages& pages)
{
    pages.registerPage(QStringLiteral("now-playing.radio"), [](const WorkspacePageContext&) -> QWidget* {
        RadioPage::Hooks hooks;
        hooks.secureActive = [] { return SecureMode::shared().isActive(); };
        hooks.chooseListFiles = [](QWidget* parent) {
            return QFileDialog::getOpenFileNames(parent, QStringLiteral("Import Station List"), QString(),
                                                 QStringLiteral("Station lists (*.m3u *.m3u8 *.pls *.txt);;All files (*)"));
        };
        return new RadioPage(*RadioPlayer::shared(), PlayerModel::shared(), std::move(hooks));
    });
}

} // namespace varnel
