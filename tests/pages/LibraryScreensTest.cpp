// One picture of each Library page over the generated media, for review.
// The PNGs go to <build>/tests/pages/screens/.
#include "PagesTestSupport.h"
#include "pages/BrowsePage.h"
#include "pages/FoldersPage.h"
#include "pages/FoldersViewState.h"
#include "pages/SongsPage.h"
#include "pages/TagEditSheet.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// The ASSERT in here returns from this helper alone, so a picture that can't be saved fails the
// test while the caller goes on to the next page.
void saveScreen(QWidget& widget, const QString& name)
{
    widget.show();
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    ASSERT_TRUE(image.save(folder + QLatin1Char('/') + name));
    // Looks at every fifth pixel both ways and counts the different colours: a 1000 × 620 image
    // gives 200 × 124 = 24800 samples. A page that drew nothing has hardly more than its
    // background.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 5)
        for (int x = 0; x < image.width(); x += 5)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20) << name.toStdString() << " looks blank";
}

TEST(LibraryScreens, EachPage)
{
    ShellHarness shell;
    ASSERT_TRUE(pagesMedia().made);
    ASSERT_TRUE(scanInto(shell.library, 10));
    const QSize size(1000, 620);

    FoldersViewState viewState;
    FoldersPage::Services folders;
    folders.library = &shell.library;
    folders.player = shell.player.get();
    folders.secure = &shell.secure;
    folders.viewState = &viewState;
    folders.ffmpegFound = [] { return false; };
    FoldersPage foldersPage(folders);
    foldersPage.resize(size);
    // Played after the page is built, so the picture has a current track. The track is
    // dereferenced unchecked: the scan asserted above must have put the song in the library.
    shell.player->play({*shell.library.track(pagesMedia().songs[1])}, 0);
    saveScreen(foldersPage, QStringLiteral("library-folders.png"));

    SongsPage::Services songs;
    songs.library = &shell.library;
    songs.secure = &shell.secure;
    SongsPage songsPage(songs);
    songsPage.resize(size);
    saveScreen(songsPage, QStringLiteral("library-songs.png"));

    const std::pair<BrowseKind, QString> browse[] = {{BrowseKind::albums, QStringLiteral("library-albums.png")},
                                                     {BrowseKind::artists, QStringLiteral("library-artists.png")},
                                                     {BrowseKind::genres, QStringLiteral("library-genres.png")}};
    // Each page lives for one turn of the loop and is gone before the next is made.
    for (const auto& [kind, name] : browse) {
        BrowsePage::Services services;
        services.library = &shell.library;
        services.secure = &shell.secure;
        BrowsePage page(kind, services);
        page.resize(size);
        saveScreen(page, name);
    }

    TagEditSheet::Services sheet;
    sheet.library = &shell.library;
    sheet.ffmpegFound = [] { return false; };
    // Up to three tracks go in, so the picture shows the sheet editing several at once; mid()
    // gives fewer if the library holds fewer.
    TagEditSheet tagSheet(shell.library.audioTracks().mid(0, 3), sheet);
    saveScreen(tagSheet, QStringLiteral("library-tag-sheet.png"));
}

} // namespace
