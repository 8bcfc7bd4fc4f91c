/*
 * Tests the recently played list with the library, history and secure mode of a ShellHarness. A
 * test records plays by file path, builds a list and checks its items, buttons, texts or pixels.
 * Clicks on rows end in callbacks that only note what would have been played, so no playback is
 * needed. After a change, settle() or a short wait lets the list catch up before it is checked.
 */
#include "PagesTestSupport.h"
#include "pages/HistoryPage.h"
#include "pages/RecentlyPlayedList.h"
#include "sharedui/OlvexTheme.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;
using Kind = PlayHistoryEntry::Kind;

namespace {

class RecentlyPlayedListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pagesMedia().made);
        // Eight songs and two videos make ten tracks. A failed ASSERT here keeps the test body
        // from running.
        ASSERT_TRUE(scanInto(shell.library, 10));
    }

    // An empty limit shows all entries, and a non-empty onSeeAll gives the header its "See all"
    // action. The callbacks capture the fixture, so the list must not outlive it. confirmClear is
    // read when the list asks, so a test can change the answer after building the list.
    std::unique_ptr<RecentlyPlayedList> makeList(std::optional<int> limit, std::function<void()> onSeeAll = {})
    {
        RecentlyPlayedList::Actions actions;
        actions.playMusic = [this](const Track& track) { played << track.id; };
        actions.openVideo = [this](const Track& track, std::optional<double> start) { openedVideos.append({track.id, start}); };
        actions.confirmClear = [this] { return confirmClear; };
        auto list = std::make_unique<RecentlyPlayedList>(shell.library, shell.history, shell.secure, limit, std::move(onSeeAll), actions);
        list->resize(700, 600);
        list->show();
        return list;
    }
    // Records the paths so that the first given ends up newest.
    void record(const QStringList& paths, Kind kind = Kind::Music)
    {
        // Separate calls stack in the same way: paths from a later call end up newer than those
        // from an earlier one.
        for (auto it = paths.rbegin(); it != paths.rend(); ++it)
            shell.history.record(*it, kind);
    }
    static QStringList ids(const RecentlyPlayedList& list)
    {
        QStringList result;
        for (const HistoryItem& item : list.shownItems())
            result << item.entry.trackID;
        return result;
    }

    ShellHarness shell;
    QStringList played;
    QList<std::pair<QString, std::optional<double>>> openedVideos;
    bool confirmClear = false;
};

TEST_F(RecentlyPlayedListTest, LimitShowsTheNewestAndEntriesOutsideTheLibraryTakeNoRow)
{
    const QStringList songs = pagesMedia().songs;
    // The missing file is second among nine entries. With a limit of 5 the list must still show
    // songs 0 to 4, so entries outside the library have to be dropped before the limit is applied;
    // the other way round, only four rows would remain.
    record({songs[0], QStringLiteral("/gone/away.mp3"), songs[1], songs[2], songs[3], songs[4], songs[5], songs[6], songs[7]});
    auto limited = makeList(5, [] {});
    EXPECT_EQ(ids(*limited), songs.mid(0, 5));
    EXPECT_EQ(limited->rowButtons().size(), 5);
    auto all = makeList(std::nullopt);
    EXPECT_EQ(ids(*all), songs);
    // The missing file's entry stays stored.
    EXPECT_EQ(shell.history.history().entries.size(), 9u);
}

// The empty state's sentence wraps whole at any size: no line is clipped away.
TEST_F(RecentlyPlayedListTest, TheEmptyStateShowsItsWholeTextAtAnySize)
{
    // The ordinary round has to come first, because secure mode stays on once the second round
    // enters it. Nothing is recorded, so both rounds show an empty state, each with its own text.
    for (const bool secure : {false, true}) {
        if (secure)
            shell.secure.enter();
        auto list = makeList(std::nullopt);
        ASSERT_TRUE(list->isShowingEmptyState());
        for (const QSize size : {QSize(980, 640), QSize(520, 400), QSize(1600, 1000)}) {
            list->resize(size);
            // Lets pending layout events run, so the label has its new size before it is measured.
            QTest::qWait(1);
            QLabel* description = nullptr;
            for (QLabel* label : list->findChildren<QLabel*>()) {
                if (label->isVisible() && label->wordWrap())
                    description = label;
            }
            ASSERT_NE(description, nullptr);
            EXPECT_GT(description->width(), 0);
            // heightForWidth() gives the height the wrapped text needs at the label's current
            // width; a smaller label would cut off lines.
            EXPECT_GE(description->height(), description->heightForWidth(description->width()))
                << description->text().toStdString() << " at " << size.width() << "×" << size.height();
        }
    }
}

TEST_F(RecentlyPlayedListTest, HeaderOffersSeeAllWithAnActionAndClearWithout)
{
    record({pagesMedia().songs[0]});
    int seeAll = 0;
    auto onNowPlaying = makeList(5, [&] { ++seeAll; });
    auto* button = qobject_cast<QAbstractButton*>(onNowPlaying->headerAction());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("See all"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(seeAll, 1);

    // The history page builds its own list without a "See all" action, so the same header place
    // offers "Clear".
    HistoryPage page(shell.library, shell.history, shell.secure);
    auto* clear = qobject_cast<QAbstractButton*>(page.list()->headerAction());
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), QStringLiteral("Clear"));
    EXPECT_EQ(page.list()->headerTitle(), QStringLiteral("RECENTLY PLAYED"));
}

// Counts the pixels of `image` inside `area` that are close to `colour`.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour)
{
    int count = 0;
    // bottom() and right() of a QRect are the last row and column inside it, so the loops include
    // them. The area must lie within the image.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may differ by up to 11, so a red of 200 accepts 189 to 211. This allows
            // for slight blending at the edges of letters.
            if (std::abs(pixel.red() - colour.red()) < 12 && std::abs(pixel.green() - colour.green()) < 12
                && std::abs(pixel.blue() - colour.blue()) < 12)
                ++count;
        }
    }
    return count;
}

// The row's texts keep their colours once the row sits in the list: the resume mark in the
// accent, the subtitle in the secondary text colour, never the primary white.
TEST_F(RecentlyPlayedListTest, RowTextsAreDrawnInTheirOwnColours)
{
    // The application's dark look, in which the primary text is white.
    olvex::OlvexAppearance::setPolicy(olvex::OlvexAppearancePolicy::darkOnly);
    olvex::OlvexTheme::apply(*qApp);
    const QStringList videos = pagesMedia().videos;
    record({videos[0]}, Kind::Video);
    // A position past one second gives the video its resume mark, which the accent check below
    // looks for.
    shell.history.updatePosition(videos[0], 42);
    auto list = makeList(std::nullopt);
    settle();
    ASSERT_EQ(list->rowButtons().size(), 1);
    QWidget* row = list->rowButtons()[0];
    const QImage image = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The last quarter of the row, where the resume mark is drawn. In a row 680 pixels wide it
    // starts at 510. A couple of near-white pixels are tolerated there, but not a whole text.
    const QRect trailing(image.width() * 3 / 4, 0, image.width() / 4, image.height());
    EXPECT_GT(pixelsNear(image, trailing, olvex::OlvexTheme::accent(row)), 8);
    EXPECT_LT(pixelsNear(image, trailing, olvex::OlvexTheme::textPrimary(row)), 3);
    // The lower half of the row, where the subtitle stands under the title.
    const QRect subtitle(60, image.height() / 2, image.width() / 3, image.height() / 2);
    EXPECT_GT(pixelsNear(image, subtitle, olvex::OlvexTheme::textSecondary(row)), 8);
}

// A title from the tags is plain text: "R&B Mix" does not make Alt+B play its row.
TEST_F(RecentlyPlayedListTest, AnAmpersandInATitleIsNoShortcut)
{
    // Uses a folder of its own, so the shared media folder keeps its ten tracks for the other
    // tests.
    TempDir folder;
    const QString song = folder.file(QStringLiteral("rnb.mp3"));
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "sine=frequency=500:duration=1", "-metadata", "title=R&B Mix"}, song));
    shell.library.addFolders({folder.path()});
    QDeadlineTimer deadline(60'000);
    // The ten tracks from SetUp plus this song make eleven.
    while ((shell.library.isScanning() || shell.library.tracks().size() < 11) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    record({song});
    auto list = makeList(std::nullopt);
    list->activateWindow();
    // Qt delivers shortcuts only in the active window. Without this wait, the key press could do
    // nothing and the test would pass without proving anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(list.get()));
    settle();
    ASSERT_EQ(list->rowButtons().size(), 1);
    QTest::keyClick(list.get(), Qt::Key_B, Qt::AltModifier);
    QTest::qWait(300); // a mnemonic clicks after a short animation
    EXPECT_TRUE(played.isEmpty());
}

// Covers both sides of the limit: 1.5 seconds resumes, while exactly 1.0 starts from the
// beginning. The song also gets a stored position, to show that music ignores it.
TEST_F(RecentlyPlayedListTest, RowsPlaySongsAndResumeVideosPastOneSecond)
{
    const QStringList videos = pagesMedia().videos;
    record({videos[0], videos[1]}, Kind::Video);
    shell.history.updatePosition(videos[0], 1.5);
    shell.history.updatePosition(videos[1], 1.0);
    // Recorded last and therefore newest, so the rows are the song, then the first video, then the
    // second.
    record({pagesMedia().songs[2]});
    shell.history.updatePosition(pagesMedia().songs[2], 300);
    auto list = makeList(std::nullopt);
    settle();
    ASSERT_EQ(list->shownItems().size(), 3u);
    EXPECT_EQ(RecentlyPlayedList::resumeMark(list->shownItems()[0].entry), QString()); // music never resumes here
    EXPECT_EQ(RecentlyPlayedList::rowSubtitle(list->shownItems()[0]), QStringLiteral("The Test Tones — Signals"));
    // The mark rounds 1.5 seconds to 0:02, but the click below must still pass on the exact 1.5.
    EXPECT_EQ(RecentlyPlayedList::resumeMark(list->shownItems()[1].entry), QStringLiteral("Resume 0:02"));
    EXPECT_EQ(RecentlyPlayedList::rowSubtitle(list->shownItems()[1]), QStringLiteral("Harbour Film.mp4"));
    EXPECT_EQ(RecentlyPlayedList::resumeMark(list->shownItems()[2].entry), QString());

    for (QWidget* row : list->rowButtons())
        QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(played, QStringList{pagesMedia().songs[2]});
    ASSERT_EQ(openedVideos.size(), 2);
    EXPECT_EQ(openedVideos[0], (std::pair<QString, std::optional<double>>{videos[0], 1.5}));
    EXPECT_EQ(openedVideos[1], (std::pair<QString, std::optional<double>>{videos[1], std::nullopt}));
}

TEST_F(RecentlyPlayedListTest, ClearAsksFirstAndEmptiesTheHistory)
{
    record({pagesMedia().songs[0], pagesMedia().songs[1]});
    auto list = makeList(std::nullopt);
    // The first click is refused and must leave both entries; the second is confirmed on the same
    // list.
    confirmClear = false;
    QTest::mouseClick(list->headerAction(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shell.history.history().entries.size(), 2u);

    confirmClear = true;
    QTest::mouseClick(list->headerAction(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(shell.history.history().entries.empty());
    EXPECT_TRUE(list->isShowingEmptyState());
    EXPECT_EQ(list->emptyStateTitle(), QStringLiteral("Nothing playing"));
    // The action disappears with the last entry, so callers should fetch headerAction() again
    // instead of keeping the pointer.
    EXPECT_EQ(list->headerAction(), nullptr);
}

// One list is kept throughout, so it has to follow each switch of mode by itself. The ordinary
// entry must vanish on entering and come back on leaving, and the private one must not remain.
TEST_F(RecentlyPlayedListTest, SecureModeShowsOnlyThePrivateHistoryInItsOwnForm)
{
    record({pagesMedia().songs[0]});
    auto list = makeList(std::nullopt);
    shell.secure.enter();
    settle();
    EXPECT_TRUE(list->isShowingEmptyState());
    EXPECT_EQ(list->emptyStateTitle(), QStringLiteral("Secure session"));

    // Goes through the shared SecureMode rather than shell.history, so the play lands in the
    // private history only.
    SecureMode::shared().recordPlay(pagesMedia().songs[3], Kind::Music);
    settle();
    EXPECT_EQ(ids(*list), QStringList{pagesMedia().songs[3]});
    EXPECT_EQ(list->headerTitle(), QStringLiteral("SECURE — RECENTLY PLAYED"));

    shell.secure.exit();
    settle();
    EXPECT_EQ(ids(*list), QStringList{pagesMedia().songs[0]});
}

} // namespace
