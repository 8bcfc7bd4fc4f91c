#include "secure/SecureMode.h"

#include "library/SecureModeState.h"
#include "playback/PrivatePlayHistory.h"
#include "support/TempDir.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using Kind = PlayHistoryEntry::Kind;

class SecureModeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SecureModeState::shared().setActive(false);
        SecureModeState::shared().takeSessionArtifacts();
        PrivatePlayHistory::shared().replace({});
    }
    SecureMode& mode = SecureMode::shared();
    SecureModeState& state = SecureModeState::shared();
    test::TempDir dir;
};

TEST_F(SecureModeTest, TheSeamsFollowTheMode)
{
    QSignalSpy changes(&mode, &SecureMode::isActiveChanged);
    mode.setActive(true);
    EXPECT_TRUE(state.isActive());
    EXPECT_TRUE(mode.isActive());
    state.setActive(false);
    EXPECT_FALSE(mode.isActive());
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(SecureModeTest, EveryChangeOfThePrivateHistorySealsTheProfile)
{
    QSignalSpy seals(&mode, &SecureMode::profileSaveRequested);
    QSignalSpy changes(&mode, &SecureMode::historyChanged);
    mode.setActive(true);
    mode.recordPlay(QStringLiteral("/p/a.mp3"), Kind::Music);
    PrivatePlayHistory::shared().updatePosition(QStringLiteral("/p/a.mp3"), 12);
    EXPECT_EQ(seals.count(), 2);
    EXPECT_EQ(changes.count(), 2);
    ASSERT_EQ(mode.history().entries.size(), 1u);
    EXPECT_EQ(mode.history().entries[0].positionSeconds, 12);

    // Loading a profile is no change of the user's: nothing is sealed for it.
    PlayHistory loaded;
    loaded.record(QStringLiteral("/p/b.mp3"), Kind::Music, QDateTime::currentDateTimeUtc());
    PrivatePlayHistory::shared().replace(loaded);
    EXPECT_EQ(seals.count(), 2);
    EXPECT_EQ(changes.count(), 3);
}

TEST_F(SecureModeTest, ExitAnnouncesTheCloseSealsThenSwitchesOffAndDeletesTheSessionFiles)
{
    const QString decoded = dir.write(QStringLiteral("decoded.wav"), "pcm");
    const QString prepared = dir.write(QStringLiteral("prepared.mp4"), "mp4");
    const QString gone = dir.file(QStringLiteral("already-gone.srt"));
    const QString kept = dir.write(QStringLiteral("made-before.wav"), "pcm");
    state.insertSessionArtifact(kept); // off: not recorded
    mode.setActive(true);
    for (const QString& path : {decoded, prepared, gone})
        state.insertSessionArtifact(path);
    mode.recordPlay(QStringLiteral("/p/a.mp3"), Kind::Music);

    // What each step sees of the mode, in order.
    QStringList steps;
    QObject listener; // ends the connections with the test
    QObject::connect(&state, &SecureModeState::willClose, &listener, [&](const QStringList& roots) {
        steps << QStringLiteral("will close %1 roots, active %2").arg(roots.size()).arg(state.isActive());
    });
    QObject::connect(&mode, &SecureMode::profileSaveRequested, &listener, [&] {
        steps << QStringLiteral("seal %1 entries, active %2").arg(mode.history().entries.size()).arg(state.isActive());
    });
    QObject::connect(&state, &SecureModeState::isActiveChanged, &listener, [&](bool active) { steps << QStringLiteral("active %1").arg(active); });

    mode.exit();
    EXPECT_EQ(steps, QStringList({"will close 0 roots, active 1", "seal 1 entries, active 1", "active 0"}));
    EXPECT_FALSE(mode.isActive());
    EXPECT_TRUE(mode.history().entries.empty()) << "the private history is forgotten after it was sealed";
    EXPECT_FALSE(QFile::exists(decoded));
    EXPECT_FALSE(QFile::exists(prepared));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_TRUE(state.sessionArtifacts().isEmpty()) << "a second session starts with none";

    steps.clear();
    mode.exit();
    EXPECT_TRUE(steps.isEmpty()) << "leaving while off does nothing";
}

} // namespace
} // namespace varnel
