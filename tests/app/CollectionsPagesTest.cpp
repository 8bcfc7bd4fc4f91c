// The radio page as the program builds it, with the program's own file dialog behind
// "Import List…".
#include "app/AppRadio.h"
#include "app/CollectionsPages.h"
#include "app/SharedServices.h"
#include "collections/RadioPlayer.h"
#include "platform/media/EqualizerFeed.h"
#include "shell/WorkspacePages.h"
#include "support/FileDialogTraces.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QAbstractButton>
#include <QFileDialog>

#include <gtest/gtest.h>

#include <memory>

namespace varnel {
namespace {

struct FlatEqualizer : media::EqualizerFeed {
    bool takeIfChanged(quint64&, media::EqualizerSettings&) const override { return false; }
};

QAbstractButton* buttonTitled(QWidget& page, const QString& title)
{
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>())
        if (button->text() == title)
            return button;
    return nullptr;
}

// A station list kept in a private folder imports its stations, and the dialog keeps nothing of
// the folder: not in Qt's dialog settings under the config folder, and not as where the next
// file dialog of the program opens.
TEST(CollectionsPagesTest, AStationListImportedFromAPrivateFolderLeavesNoTraceOfIt)
{
    SharedServices services;
    FlatEqualizer equalizer;
    AppRadio radio(equalizer);
    WorkspacePages pages;
    registerCollectionsPages(pages, {});
    test::TempDir place;
    place.write("Diaries/night.m3u", "#EXTM3U\n#EXTINF:-1,Night Owl\nhttp://radio.invalid/night.mp3\n");

    std::unique_ptr<QWidget> page(pages.build("now-playing.radio", "Radio", "radio", WorkspacePageContext{}));
    page->show();
    QAbstractButton* import = buttonTitled(*page, QStringLiteral("Import List…"));
    ASSERT_NE(import, nullptr);
    test::whenFileDialogShows([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Import Station List");
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(dialog.nameFilters(), (QStringList{"Station lists (*.m3u *.m3u8 *.pls *.txt)", "All files (*)"}));
        dialog.setDirectory(place.file("Diaries"));
        dialog.selectFile("night.m3u");
        test::pressAccept(dialog);
    });
    import->click();
    // The list is read off the main thread; its stations are added when it answers.
    ASSERT_TRUE(test::waitFor([&] { return !radio.radio().stations().isEmpty(); }));
    EXPECT_EQ(radio.radio().stations().last().url, "http://radio.invalid/night.mp3");
    EXPECT_EQ(radio.radio().stations().last().name, "Night Owl");
    test::expectNoTraceOfPlace(place.path());
}

} // namespace
} // namespace varnel
