#include "PagesTestSupport.h"
#include "pages/HistoryPage.h"
#include "pages/RecentlyPlayedList.h"

#include <QAbstractButton>
#include <QFile>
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
        ASSERT_TRUE(scanInto(shell.library, 10));
    }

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
    record({songs[0], QStringLiteral("/gone/away.mp3"), songs[1], songs[2], songs[3], songs[4], songs[5], songs[6], songs[7]});
    auto limited = makeList(5, [] {});
    EXPECT_EQ(ids(*limited), songs.mid(0, 5));
    EXPECT_EQ(limited->rowButtons().size(), 5);
    auto all = makeList(std::nullopt);
    EXPECT_EQ(ids(*all), songs);
    // The missing file's entry stays stored.
    EXPECT_EQ(shell.history.history().entries.size(), 9u);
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

    HistoryPage page(shell.library, shell.history, shell.secure);
    auto* clear = qobject_cast<QAbstractButton*>(page.list()->headerAction());
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), QStringLiteral("Clear"));
    EXPECT_EQ(page.list()->headerTitle(), QStringLiteral("RECENTLY PLAYED"));
}

TEST_F(RecentlyPlayedListTest, RowsPlaySongsAndResumeVideosPastOneSecond)
{
    const QStringList videos = pagesMedia().videos;
    record({videos[0], videos[1]}, Kind::Video);
    shell.history.updatePosition(videos[0], 1.5);
    shell.history.updatePosition(videos[1], 1.0);
    record({pagesMedia().songs[2]});
    shell.history.updatePosition(pagesMedia().songs[2], 300);
    auto list = makeList(std::nullopt);
    settle();
    ASSERT_EQ(list->shownItems().size(), 3u);
    EXPECT_EQ(RecentlyPlayedList::resumeMark(list->shownItems()[0].entry), QString()); // music never resumes here
    EXPECT_EQ(RecentlyPlayedList::rowSubtitle(list->shownItems()[0]), QStringLiteral("The Test Tones — Signals"));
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
    EXPECT_EQ(list->headerAction(), nullptr);
}

TEST_F(RecentlyPlayedListTest, SecureModeShowsOnlyThePrivateHistoryInItsOwnForm)
{
    record({pagesMedia().songs[0]});
    auto list = makeList(std::nullopt);
    shell.secure.enter();
    settle();
    EXPECT_TRUE(list->isShowingEmptyState());
    EXPECT_EQ(list->emptyStateTitle(), QStringLiteral("Secure session"));

    SecureMode::shared().recordPlay(pagesMedia().songs[3], Kind::Music);
    settle();
    EXPECT_EQ(ids(*list), QStringList{pagesMedia().songs[3]});
    EXPECT_EQ(list->headerTitle(), QStringLiteral("SECURE — RECENTLY PLAYED"));

    shell.secure.exit();
    settle();
    EXPECT_EQ(ids(*list), QStringList{pagesMedia().songs[0]});
}

} // namespace
