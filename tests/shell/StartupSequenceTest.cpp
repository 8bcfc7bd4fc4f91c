/*
 * Checks which startup steps run, in what order and how often, by driving StartupSequence against
 * services that only write down their calls. The tests play the application's part: initialise()
 * comes first, then mainContentShown() whenever the content appears, with setAccepted() at any
 * point between. Steps wait for their conditions, such as acceptance for the updater, and repeated
 * calls must not run them again. Work left to the event loop shows up in the record only after
 * qWait(0).
 */
#include "shell/StartupSequence.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Stands in for the real services. All calls go into one list, so a test can compare order across
// services as well as count a single one.
class RecordingServices : public StartupServices {
public:
    void applyAppearance() override { events << QStringLiteral("appearance"); }
    void retireArtworkCache() override { events << QStringLiteral("retire"); }
    void runEditorLaunchHooks() override { events << QStringLiteral("editor"); }
    void createTrayItem() override { events << QStringLiteral("tray"); }
    void runToolSelfTest() override { events << QStringLiteral("selftest"); }
    void startUpdater() override { events << QStringLiteral("updater"); }
    // The path becomes part of the entry, so a test can tell which folder was chosen.
    void startPrepareRun(const QString& path) override { events << QStringLiteral("prepare ") + path; }

    QStringList events;
};

TEST(StartupSequenceTest, AFirstLaunchWaitsForAcceptanceBeforeStartingTheUpdater)
{
    RecordingServices services;
    StartupSequence sequence(services, {QStringLiteral("varnel")}, false);
    QSignalSpy rootChanged(&sequence, &StartupSequence::rootViewChanged);

    sequence.initialise();
    // The second call must add nothing; the exact list below would show a repeated step.
    sequence.initialise();
    EXPECT_EQ(services.events, (QStringList{"appearance", "retire"})) << "the editor hooks wait for the event loop";
    // A wait of zero still handles pending events, which is when the deferred editor hooks get
    // their turn.
    QTest::qWait(0);
    EXPECT_EQ(services.events, (QStringList{"appearance", "retire", "editor"}));

    sequence.mainContentShown();
    EXPECT_EQ(sequence.rootView(), StartupSequence::RootView::LegalAcceptance);
    EXPECT_EQ(services.events.count(QStringLiteral("tray")), 1) << "the tray item exists before acceptance";
    EXPECT_FALSE(services.events.contains(QStringLiteral("updater")));

    // The content is already on screen, so acceptance itself has to start the updater. In an
    // accepted launch that falls to mainContentShown().
    sequence.setAccepted(true);
    EXPECT_EQ(sequence.rootView(), StartupSequence::RootView::WorkspaceShell);
    ASSERT_EQ(rootChanged.size(), 1);
    EXPECT_EQ(services.events.last(), QStringLiteral("updater"));

    // Shown again, acceptance lost and regained: nothing is made or started twice.
    sequence.mainContentShown();
    sequence.setAccepted(false);
    sequence.setAccepted(true);
    sequence.mainContentShown();
    QTest::qWait(0);
    EXPECT_EQ(services.events.count(QStringLiteral("tray")), 1);
    EXPECT_EQ(services.events.count(QStringLiteral("updater")), 1);
    EXPECT_EQ(services.events.count(QStringLiteral("editor")), 1);
    EXPECT_FALSE(services.events.contains(QStringLiteral("selftest")));
}

TEST(StartupSequenceTest, AnAcceptedLaunchStartsTheUpdaterWhenTheContentFirstShows)
{
    RecordingServices services;
    StartupSequence sequence(services, {QStringLiteral("varnel")}, true);
    sequence.initialise();
    EXPECT_EQ(sequence.rootView(), StartupSequence::RootView::WorkspaceShell);
    // Acceptance alone isn't enough: the updater also waits for the content to show.
    EXPECT_FALSE(services.events.contains(QStringLiteral("updater")));
    sequence.mainContentShown();
    // No event loop has run in this test, so "editor" is missing from the list.
    EXPECT_EQ(services.events, (QStringList{"appearance", "retire", "tray", "updater"}));
}

struct SelfTestCase {
    QStringList arguments;
    bool accepted;
    bool runs;
    // GoogleTest finds this by argument-dependent lookup and prints the arguments when a case
    // fails, instead of the struct's raw bytes.
    friend void PrintTo(const SelfTestCase& c, std::ostream* os) { *os << c.arguments.join(u' ').toStdString(); }
};

class StartupSelfTestTest : public ::testing::TestWithParam<SelfTestCase> {};

TEST_P(StartupSelfTestTest, RunsTheToolSelfTestOnlyForTheExactSwitch)
{
    RecordingServices services;
    StartupSequence sequence(services, GetParam().arguments, GetParam().accepted);
    sequence.initialise();
    sequence.mainContentShown();
    // Shown twice on purpose: the count below must still be 1 where the switch is present.
    sequence.mainContentShown();
    QTest::qWait(0);
    EXPECT_EQ(services.events.count(QStringLiteral("selftest")), GetParam().runs ? 1 : 0);
}

// The switch works before acceptance too. The other cases are near misses: a second dash, an extra
// letter at the end, and the switch's text inside a file name.
INSTANTIATE_TEST_SUITE_P(Switches, StartupSelfTestTest,
    ::testing::Values(SelfTestCase{{"varnel", "-toolsetup-test"}, false, true},
        SelfTestCase{{"varnel", "-toolsetup-test"}, true, true},
        SelfTestCase{{"varnel", "--toolsetup-test"}, true, false},
        SelfTestCase{{"varnel", "-toolsetup-tests"}, true, false},
        SelfTestCase{{"varnel", "song-toolsetup-test.mp3"}, true, false}));

TEST(StartupSequenceTest, ThePrepareRunStartsOnceTheShellShowsAfterAcceptance)
{
    RecordingServices services;
    // Two -prepare pairs are given and only the first folder counts, so "Other" must not appear in
    // the record.
    StartupSequence sequence(services, {"varnel", "-prepare", "Films", "-prepare", "Other"}, false);
    sequence.initialise();
    sequence.mainContentShown();
    EXPECT_FALSE(services.events.contains(QStringLiteral("prepare Films"))) << "never before acceptance";
    sequence.setAccepted(true);
    sequence.mainContentShown();
    sequence.setAccepted(false);
    sequence.setAccepted(true);
    // filter() keeps each entry containing "prepare", so this one comparison proves both the
    // folder and that the run started once, although acceptance was lost and given again.
    EXPECT_EQ(services.events.filter(QStringLiteral("prepare")), QStringList{"prepare Films"});

    // "-prepare" without a folder after it starts nothing.
    RecordingServices bare;
    StartupSequence last(bare, {"varnel", "-prepare"}, true);
    last.mainContentShown();
    EXPECT_TRUE(bare.events.filter(QStringLiteral("prepare")).isEmpty());
}

} // namespace
} // namespace varnel
