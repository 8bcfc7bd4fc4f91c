/*
 * Drives a real StatusBarView with the shell harness behind it and checks what its chips say,
 * which one wins the playback place and where a click leads. A test changes the harness's player,
 * radio, video, secure or settings state, lets the events settle, then finds chips by their full
 * text. Clicks on the navigation chips end in callbacks that append to one list, so destinations
 * are compared in click order. The later tests cover the failed-save message and the Secure Mode
 * badge, down to its pixels.
 */
#include "ShellTestSupport.h"
#include "shell/GoldShimmer.h"
#include "shell/StatusBarView.h"
#include "transport/PlayPauseButton.h"
#include "transport/VarnelTransport.h"
#include "sharedui/OlvexStatusBar.h"
#include "sharedui/OlvexTheme.h"
#include "support/ShownWhole.h"
#include "support/SmallDisk.h"
#include "support/TestTools.h"

#include <QAbstractButton>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace varnel;
using namespace varnel::test;
using Source = NowPlayingHubCore::Source;

namespace {

// Media the player can load: one second of tone.
struct StatusMedia {
    // Members are initialised in the order they are declared, and each one needs the one above it:
    // the folder, then the path inside it, then the file made at that path. Don't reorder them.
    TempDir dir;
    QString tone = dir.file("tone.wav");
    // False when the tone couldn't be made; the tests that play it assert this first.
    bool made = makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-ac", "2"}, tone);
};
StatusMedia& media()
{
    // Built on the first call and then shared, so the tone is made once per run and not at all
    // when no test asks for it.
    static StatusMedia* shared = new StatusMedia;
    return *shared;
}

class StatusBarViewTest : public ::testing::Test {
protected:
    // Takes another library for tests that need a broken one, and otherwise uses the harness's.
    // The returned bar is a local of the test, so it is destroyed before the fixture's shell and
    // list that it works with.
    std::unique_ptr<StatusBarView> makeBar(LibraryModel* library = nullptr)
    {
        StatusBarActions actions;
        actions.openNowPlaying = [this] { opened << "now-playing"; };
        actions.openLibrary = [this] { opened << "library"; };
        actions.openRadio = [this] { opened << "radio"; };
        actions.openTools = [this] { opened << "tools"; };
        actions.openSettings = [this] { opened << "settings"; };
        auto bar = std::make_unique<StatusBarView>(library ? *library : shell.library, *shell.player, shell.tools, actions,
                                                   shell.secure, *shell.hub, shell.videoLink, shell.server, shell.prepare,
                                                   shell.defaults);
        bar->resize(1400, 26);
        bar->show();
        return bar;
    }
    // Looks the chip up by its text on each call, since the bar's chips change with its state. A
    // failed ASSERT leaves this helper but not the calling test, whose own check of the list then
    // fails as well.
    void click(StatusBarView& bar, const QString& text)
    {
        olvex::OlvexStatusChip* chip = bar.chipWithText(text);
        ASSERT_NE(chip, nullptr) << text.toStdString() << " not among " << bar.visibleChipTexts().join(QLatin1Char('|')).toStdString();
        QTest::mouseClick(chip, Qt::LeftButton);
        settle();
    }

    ShellHarness shell;
    QStringList opened;
};

TEST_F(StatusBarViewTest, IdleBarShowsBrandNothingPlayingLibraryAndTools)
{
    auto bar = makeBar();
    EXPECT_EQ(bar->playbackContent(), StatusBarContent::Idle);
    // The order matters here as well as the texts. With no ffmpeg known, the last chip points to
    // Tools.
    EXPECT_EQ(bar->visibleChipTexts(),
              (QStringList{"Olvex", "Nothing playing", "Library empty — add folders", "OGG/APE need ffmpeg — Tools"}));
    EXPECT_FALSE(bar->chipWithText(QStringLiteral("Olvex"))->hasAction());
    click(*bar, QStringLiteral("Nothing playing"));
    click(*bar, QStringLiteral("Library empty — add folders"));
    click(*bar, QStringLiteral("OGG/APE need ffmpeg — Tools"));
    EXPECT_EQ(opened, (QStringList{"now-playing", "library", "tools"}));

    // Three independent changes at once: the tools chip changes its text in place, while the
    // prepare and server chips slot in between it and the library chip.
    shell.tools.setStatus(QStringLiteral("ffmpeg"), ToolFound{"/usr/bin/ffmpeg", "system", "ffmpeg version 6"});
    shell.prepare.text = QStringLiteral("Preparing 2 videos");
    shell.server.start();
    settle();
    EXPECT_EQ(bar->visibleChipTexts(), (QStringList{"Olvex", "Nothing playing", "Library empty — add folders", "Preparing 2 videos",
                                                    "Serving to your phone", "All formats ready"}));
    click(*bar, QStringLiteral("Serving to your phone"));
    click(*bar, QStringLiteral("Preparing 2 videos"));
    // mid(3) skips the three clicks already checked above.
    EXPECT_EQ(opened.mid(3), (QStringList{"settings", "library"}));
}

TEST_F(StatusBarViewTest, PlayingMusicShowsTransportWithTitleArtistAndTimes)
{
    ASSERT_TRUE(media().made);
    auto bar = makeBar();
    shell.player->play({makeTrack(media().tone, QStringLiteral("Tone"), QStringLiteral("Oscillator"))}, 0);
    ASSERT_TRUE(shell.settlePlayer());
    settle();
    ASSERT_EQ(shell.player->state(), PlaybackState::Playing);
    EXPECT_EQ(bar->playbackContent(), StatusBarContent::Transport);
    EXPECT_NE(bar->chipWithText(QStringLiteral("Tone — Oscillator   0:00 / 0:01")), nullptr) << bar->visibleChipTexts().join('|').toStdString();
    EXPECT_TRUE(bar->transportStrip()->isVisibleTo(bar.get()));
    EXPECT_EQ(bar->transportStrip()->size(), VarnelTransportSize::Strip);
    EXPECT_TRUE(bar->transportStrip()->playPauseButton()->isShowingPause());
    // The strip form of the transport has no seek bar, so the position shows only as text in the
    // chip.
    EXPECT_EQ(bar->transportStrip()->seekBar(), nullptr);
    click(*bar, QStringLiteral("Tone — Oscillator   0:00 / 0:01"));
    EXPECT_EQ(opened, QStringList{"now-playing"});

    // Too long for its room, the chip keeps the title's start and the times at its end.
    olvex::OlvexStatusChip* chip = bar->chipWithText(QStringLiteral("Tone — Oscillator   0:00 / 0:01"));
    ASSERT_NE(chip, nullptr);
    // Half the wished width forces the text to be shortened. chipWithText() compares the full
    // text, while shownText() gives what is painted, with the cut in the middle.
    chip->resize(chip->sizeHint().width() / 2, chip->height());
    const QString shown = chip->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("To")) && shown.endsWith(QStringLiteral("0:01")) && shown.contains(u'…'))
        << shown.toStdString();

    // Paused, the title keeps the transport; a video to resume takes its place.
    shell.player->togglePlayPause();
    settle();
    EXPECT_EQ(bar->playbackContent(), StatusBarContent::Transport);
    // A paused track gives way to a resume offer. The 65 seconds show as 1:05 in the chip, and the
    // click passes the position on as the plain number.
    shell.videoLink.candidate = VideoResumeCandidate{makeTrack("/v/film.mp4", "Film"), 65};
    shell.videoLink.announce();
    settle();
    EXPECT_EQ(bar->playbackContent(), StatusBarContent::Resume);
    click(*bar, QStringLiteral("Film — resume 1:05"));
    // Must be an ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(shell.videoLink.opened.size(), 1);
    EXPECT_EQ(shell.videoLink.opened.first().first, QStringLiteral("/v/film.mp4"));
    EXPECT_EQ(shell.videoLink.opened.first().second, 65.0);

    // Secure Mode hides the offer and the paused track shows again.
    shell.secure.enter();
    settle();
    EXPECT_EQ(bar->playbackContent(), StatusBarContent::Transport);
}

TEST_F(StatusBarViewTest, PreparingShowsEvenWhileAnotherSourceIsActive)
{
    auto bar = makeBar();
    // Holds the decoder so that the track stays in its preparing state for as long as the test
    // looks at it.
    shell.decoder.hold = true;
    shell.radio.titleValue = QStringLiteral("Station");
    // The radio owns the hub, yet the chip must name the track being prepared: preparing outranks
    // the active source.
    shell.hub->claim(Source::Radio);
    shell.player->play({makeTrack(QStringLiteral("/music/long.ogg"), QStringLiteral("Long Tail"))}, 0);
    settle();
    ASSERT_TRUE(shell.player->isPreparing());
    EXPECT_EQ(bar->playbackContent(), StatusBarContent::Preparing);
    click(*bar, QStringLiteral("Preparing “Long Tail”…"));
    EXPECT_EQ(opened, QStringList{"now-playing"});
}

TEST_F(StatusBarViewTest, RadioAndVideoChipsNameTheirSourceAndOpenTheirPlace)
{
    auto bar = makeBar();
    shell.radio.titleValue = QStringLiteral("Station");
    shell.radio.subtitleValue = QStringLiteral("Live");
    shell.radio.playing = true;
    shell.hub->claim(Source::Radio);
    settle();
    click(*bar, QStringLiteral("Station — Live"));
    EXPECT_EQ(opened, QStringList{"radio"});

    shell.video.titleValue = QStringLiteral("Clip");
    shell.video.position = 5;
    shell.video.duration = 90;
    // Claiming the hub moves the playback chip from the radio to the video. Unlike radio, video
    // shows its times, here 5 and 90 seconds as 0:05 and 1:30.
    shell.hub->claim(Source::Video);
    settle();
    EXPECT_NE(bar->chipWithText(QStringLiteral("Clip   0:05 / 1:30")), nullptr) << bar->visibleChipTexts().join('|').toStdString();

    // Popped out into its own window: the chip says so and raises that window.
    QWidget videoWindow;
    // Nothing passes this window to the bar; the object name is what marks it as the video window.
    // The test doesn't show it, so its being visible afterwards is the work of the click.
    videoWindow.setObjectName(QStringLiteral("video-player"));
    shell.videoLink.presentationValue = PlaybackPresentation::poppedOut();
    shell.videoLink.announce();
    settle();
    click(*bar, QStringLiteral("Playing in a separate window"));
    EXPECT_TRUE(videoWindow.isVisible());
}

TEST_F(StatusBarViewTest, LibraryProblemShowsAnOrangeChipThatOpensLibrary)
{
    // A database that can't be opened leaves a status message.
    test::TempDir dir;
    // A plain file stands where the database's folder would have to be, so opening fails even for
    // a user with every permission.
    dir.write("blocked", "a file, not a folder");
    LibraryModel broken(dir.file("blocked/library.sqlite"), shell.defaults);
    ASSERT_TRUE(broken.statusMessage().has_value());
    auto bar = makeBar(&broken);
    click(*bar, *broken.statusMessage());
    EXPECT_EQ(opened, QStringList{"library"});
}

TEST_F(StatusBarViewTest, TheMusicPlayersProblemShowsWholeInItsTooltipAndOpensNowPlaying)
{
    ASSERT_TRUE(media().made);
    auto bar = makeBar();
    // Only the next start fails, which lets the same player recover further down.
    shell.output->failNextStart(QStringLiteral("no sound server (Connection refused)"));
    shell.player->play({makeTrack(media().tone, QStringLiteral("05 Lullaby (Reprise)"), QStringLiteral("Oscillator"))}, 0);
    ASSERT_TRUE(shell.settlePlayer());
    settle();
    // value_or() keeps a missing problem from throwing; the assertion after it then fails with an
    // empty text.
    const QString problem = shell.player->problem().value_or(QString());
    ASSERT_TRUE(problem.contains(QStringLiteral("no sound output")));
    olvex::OlvexStatusChip* chip = bar->chipWithText(problem);
    ASSERT_NE(chip, nullptr) << bar->visibleChipTexts().join('|').toStdString();
    // The message is longer than the chip may be wide, so it is cut at the end and the tooltip has
    // to carry the whole of it.
    EXPECT_LE(chip->width(), StatusBarView::kProblemChipMaxWidth);
    EXPECT_TRUE(chip->shownText().endsWith(u'…')) << chip->shownText().toStdString();
    EXPECT_EQ(test::hoverToolTip(*chip), problem);
    click(*bar, problem);
    EXPECT_EQ(opened, QStringList{"now-playing"});

    // The output opens again: Play plays and the chip goes.
    shell.player->togglePlayPause();
    ASSERT_TRUE(shell.settlePlayer());
    settle();
    ASSERT_FALSE(shell.player->problem().has_value());
    EXPECT_EQ(bar->chipWithText(problem), nullptr);
}

TEST_F(StatusBarViewTest, ASettingsFileThatCouldNotBeWrittenIsSaidUntilTheNextChangeWritesIt)
{
    ASSERT_TRUE(media().made);
    // Puts the settings folder on a small disk of its own, so filling it affects nothing else.
    // Where mounting isn't possible the test is skipped.
    test::SmallDisk disk(shell.dir.file(QStringLiteral("config")));
    if (!disk.mounted())
        GTEST_SKIP() << "a small disk can't be mounted here";
    auto bar = makeBar();
    // Gives the file some content to begin with, so that a failed write has something it could
    // damage.
    shell.player->setCrossfadeSeconds(3);
    settle();
    const QString file = shell.defaults.filePath();
    ASSERT_FALSE(test::readFile(file).isEmpty());

    // Everything the settings file holds, whatever page changed it: each change n fails on
    // the full disk, and change n + 1 writes it once there is room.
    const Track tone = makeTrack(media().tone, QStringLiteral("Tone"));
    struct Writer {
        const char* name;
        std::function<void(int)> change;
    };
    // Each writer reaches the settings file by another way: a player setting, the queue, and the
    // history. The number goes into the stored value, so each change differs from the one before
    // and has something to write.
    const Writer writers[] = {
        {"a setting", [this](int n) { shell.player->setCrossfadeSeconds(n); }},
        {"the queue and the last track",
         [this, &tone](int n) { shell.player->play({tone, makeTrack(QStringLiteral("/music/%1.mp3").arg(n), "Next")}, 0); }},
        {"the play history",
         [this](int n) { shell.history.record(QStringLiteral("/music/%1.mp3").arg(n), PlayHistoryEntry::Kind::Music); }},
    };
    // Starts above the 3 already stored. Each writer uses two numbers: 4 and 5 for the setting, 6
    // and 7 for the queue, 8 and 9 for the history.
    int n = 4;
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        const QByteArray before = test::readFile(file);
        ASSERT_TRUE(disk.fill());
        writer.change(n++);
        ASSERT_TRUE(shell.settlePlayer());
        settle();
        // A failed write must leave the old file as it was, byte for byte, not cut short or empty.
        EXPECT_EQ(test::readFile(file), before);
        const QStringList texts = bar->visibleChipTexts();
        // Only the start and the system's reason are matched, because the text between them may
        // vary.
        const auto said = std::find_if(texts.cbegin(), texts.cend(), [](const QString& text) {
            return text.startsWith(QStringLiteral("Couldn't save settings: ")) && text.contains(QStringLiteral("No space left on device"));
        });
        ASSERT_NE(said, texts.cend()) << texts.join('|').toStdString();
        // Compares two truths: the tooltip is empty exactly when the chip shows its whole text. A
        // shortened chip must have one, and an unshortened chip must not.
        EXPECT_EQ(test::hoverToolTip(*bar->chipWithText(*said)).isEmpty(), bar->chipWithText(*said)->shownText() == *said);

        disk.release();
        writer.change(n++);
        ASSERT_TRUE(shell.settlePlayer());
        settle();
        // With room again, the next change has to reach the file, and that success also takes the
        // message away.
        EXPECT_NE(test::readFile(file), before);
        EXPECT_EQ(bar->chipWithText(*said), nullptr) << bar->visibleChipTexts().join('|').toStdString();
    }
}

TEST_F(StatusBarViewTest, SecureBadgeEntersAndLeavesWithItsTooltipAndShimmer)
{
    auto bar = makeBar();
    EXPECT_EQ(bar->secureShimmer(), nullptr);
    EXPECT_TRUE(bar->secureBadge()->toolTip().startsWith(QStringLiteral("Secure Mode — password gated")));
    EXPECT_EQ(bar->secureBadge()->accessibleName(), QStringLiteral("Enter Secure Mode"));

    shell.secure.failWith(QStringLiteral("Authentication failed."));
    settle();
    EXPECT_EQ(bar->secureBadge()->toolTip(), QStringLiteral("Authentication failed."));
    // An error that looks like markup is still shown as written.
    shell.secure.failWith(QStringLiteral("<b>denied</b> by <pam>"));
    settle();
    QTextDocument shown;
    shown.setHtml(bar->secureBadge()->toolTip());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("<b>denied</b> by <pam>"));

    // Entering also replaces the earlier error: the tooltip changes to the text for Secure Mode
    // being on.
    QTest::mouseClick(bar->secureBadge(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shell.secure.enters, 1);
    ASSERT_NE(bar->secureShimmer(), nullptr);
    EXPECT_EQ(bar->secureShimmer()->phase(), GoldShimmer::kStartPhase);
    EXPECT_TRUE(bar->secureShimmer()->isAnimating());
    EXPECT_EQ(bar->secureBadge()->accessibleName(), QStringLiteral("Leave Secure Mode"));
    EXPECT_TRUE(bar->secureBadge()->toolTip().startsWith(QStringLiteral("Secure Mode is ON")));

    QTest::mouseClick(bar->secureBadge(), Qt::LeftButton);
    settle();
    EXPECT_EQ(shell.secure.exits, 1);
    // Leaving removes the shimmer itself, not just its motion, so the accessor returns null again.
    EXPECT_EQ(bar->secureShimmer(), nullptr);
}

TEST_F(StatusBarViewTest, ReduceMotionKeepsTheShimmerStill)
{
    olvex::OlvexMotion::setReduceMotion(true);
    auto bar = makeBar();
    shell.secure.enter();
    settle();
    ASSERT_NE(bar->secureShimmer(), nullptr);
    EXPECT_FALSE(bar->secureShimmer()->isAnimating());
    // The setting is shared by the whole process, so it is put back for the tests that follow.
    olvex::OlvexMotion::setReduceMotion(false);
}

// The SECURE pill's word is drawn in its dark ink on the gold, not in the light text colour.
TEST_F(StatusBarViewTest, SecurePillWordIsDarkInkOnGold)
{
    olvex::OlvexMotion::setReduceMotion(true); // no moving light band over the word
    olvex::OlvexAppearance::setPolicy(olvex::OlvexAppearancePolicy::darkOnly);
    olvex::OlvexTheme::apply(*qApp); // the dark look, whose primary text is near white
    auto bar = makeBar();
    shell.secure.enter();
    settle();
    ASSERT_NE(bar->secureShimmer(), nullptr);
    // RGB32 has no alpha channel, so the colours compared below are those of finished pixels.
    const QImage image = bar->secureBadge()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int ink = 0;
    int light = 0;
    // The word, right of the lock glyph.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = image.width() / 3; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Counts dark brown: (60, 40, 10) passes, while a gold such as (212, 175, 55) is too
            // bright and pure black fails because its red is not above its blue.
            if (pixel.red() < 100 && pixel.green() < 80 && pixel.blue() < 40 && pixel.red() > pixel.blue())
                ++ink;
            // Counts near white. Gold is kept out by its low blue, so (240, 240, 240) counts and
            // (255, 215, 0) does not.
            if (pixel.lightness() > 225 && pixel.blue() > 200)
                ++light;
        }
    }
    // Some ink pixels are enough, since smoothed letter edges blend into the gold and fall outside
    // the range. For light text a single pixel is too many.
    EXPECT_GT(ink, 15);
    EXPECT_EQ(light, 0);
    olvex::OlvexMotion::setReduceMotion(false);
}

TEST_F(StatusBarViewTest, SecureModeCountsThePrivateWorld)
{
    auto bar = makeBar();
    // The extensions decide the split: .mp3 and .flac are songs and .mkv is a video. The counts
    // come from these private tracks, not from the shell's library.
    shell.secure.privateTracks = {makeTrack("/p/a.mp3", "A"), makeTrack("/p/b.flac", "B"), makeTrack("/p/c.mkv", "C")};
    shell.secure.enter();
    settle();
    EXPECT_NE(bar->chipWithText(QStringLiteral("2 songs · 1 videos (secure)")), nullptr) << bar->visibleChipTexts().join('|').toStdString();
}

} // namespace
