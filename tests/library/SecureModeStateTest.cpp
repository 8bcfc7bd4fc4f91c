/*
 * Drives the one shared SecureModeState object and watches its signals through spies. What one
 * test leaves in that object is seen by the next, so the fixture puts it back after each test. The
 * tests cover the on/off flag, the set of session files and the closing notice.
 */
#include "library/SecureModeState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace varnel {
namespace {

class SecureModeStateTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Off comes first, since files are recorded only while the mode is on; the take then
        // empties the set for the next test.
        state.setActive(false);
        state.takeSessionArtifacts();
    }
    SecureModeState& state = SecureModeState::shared();
};

TEST_F(SecureModeStateTest, FlagAnnouncesOnlyRealChanges)
{
    QSignalSpy changes(&state, &SecureModeState::isActiveChanged);
    state.setActive(true);
    state.setActive(true);
    state.setActive(false);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes[0][0].toBool());
    EXPECT_FALSE(changes[1][0].toBool());
}

TEST_F(SecureModeStateTest, SessionFilesAreRecordedOnlyWhileTheModeIsOnAndHandedOverOnce)
{
    state.insertSessionArtifact(QStringLiteral("/tmp/before.wav"));
    EXPECT_TRUE(state.sessionArtifacts().isEmpty()) << "a file made outside a session belongs to none";
    state.setActive(true);
    state.insertSessionArtifact(QStringLiteral("/tmp/a.wav"));
    state.insertSessionArtifact(QStringLiteral("/tmp/a.wav"));
    state.insertSessionArtifact(QStringLiteral("/tmp/b.mp4"));
    EXPECT_EQ(state.sessionArtifacts().size(), 2);
    // The path inserted twice counts once, and the take works while the mode is still on.
    EXPECT_EQ(state.takeSessionArtifacts(), (QSet<QString>{QStringLiteral("/tmp/a.wav"), QStringLiteral("/tmp/b.mp4")}));
    EXPECT_TRUE(state.sessionArtifacts().isEmpty());
}

TEST_F(SecureModeStateTest, WillCloseCarriesTheRootsInOrder)
{
    QSignalSpy notices(&state, &SecureModeState::willClose);
    // Deliberately unsorted, so sorting the roots would fail the comparison; the empty list must
    // still send a notice.
    const QStringList roots{QStringLiteral("/private/b"), QStringLiteral("/private/a"), QStringLiteral("/media/vault")};
    state.announceWillClose(roots);
    state.announceWillClose({});
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices[0][0].toStringList(), roots);
    EXPECT_TRUE(notices[1][0].toStringList().isEmpty());
    EXPECT_EQ(QString::fromLatin1(SecureModeState::kWillCloseName), QStringLiteral("varnelSecureModeWillClose"));
}

} // namespace
} // namespace varnel
