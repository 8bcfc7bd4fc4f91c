/*
 * Runs a PowerAssertion against a fake logind on the session bus and checks both sides: what the
 * object says it holds and which locks the fake still sees as held. The idle and sleep locks are
 * taken and released separately. The second test gives it a bus name nobody answers, then a
 * connection that was never opened.
 */
#include "FakeLogind.h"

#include "platform/PowerAssertion.h"
#include "support/TestTools.h"

#include <QDBusConnection>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(PowerAssertion, TakesAndLetsGoOfLogindLocks)
{
    test::FakeLogind logind;
    ASSERT_TRUE(logind.isServing());
    PowerAssertion power(QDBusConnection::sessionBus(), logind.service());

    power.setIdleSleepBlocked(true, QStringLiteral("serving"));
    power.setIdleSleepBlocked(true, QStringLiteral("serving")); // kept, not taken twice
    power.setSleepDelayed(true, QStringLiteral("serving"));
    ASSERT_EQ(logind.locks().size(), 2u);
    // The fake lists locks in the order taken, so the idle lock is first and the sleep lock
    // second.
    const test::FakeLogind::Lock idle = logind.locks()[0];
    const test::FakeLogind::Lock sleep = logind.locks()[1];
    EXPECT_EQ(idle.what, "idle");
    EXPECT_EQ(idle.mode, "block");
    EXPECT_EQ(sleep.what, "sleep");
    EXPECT_EQ(sleep.mode, "delay");
    EXPECT_TRUE(power.holdsIdleBlock());
    EXPECT_TRUE(test::FakeLogind::isHeld(idle));

    power.setIdleSleepBlocked(false);
    EXPECT_FALSE(power.holdsIdleBlock());
    // The object's own answer changes at once, but the fake's view of the lock is polled for.
    EXPECT_TRUE(test::waitFor([&] { return !test::FakeLogind::isHeld(idle); }));
    EXPECT_TRUE(test::FakeLogind::isHeld(sleep));

    QSignalSpy imminent(&power, &PowerAssertion::sleepImminent);
    // Sent before the real one, so a sleepImminent raised for waking would add to the count
    // checked below.
    logind.prepareForSleep(false); // waking: nothing to do
    logind.prepareForSleep(true);
    ASSERT_TRUE(test::waitFor([&] { return imminent.count() > 0; }));
    EXPECT_EQ(imminent.count(), 1);
    power.setSleepDelayed(false);
    EXPECT_TRUE(test::waitFor([&] { return !test::FakeLogind::isHeld(sleep); }));
}

TEST(PowerAssertion, WithoutLogindNothingIsHeld)
{
    // Nothing answers at logind's name on the tests' session bus.
    const QString logindName = QStringLiteral("org.freedesktop.login1");
    PowerAssertion power(QDBusConnection::sessionBus(), logindName);
    power.setIdleSleepBlocked(true, QStringLiteral("serving"));
    power.setSleepDelayed(true, QStringLiteral("serving"));
    EXPECT_FALSE(power.holdsIdleBlock());
    EXPECT_FALSE(power.holdsSleepDelay());
    // Qt gives an unconnected QDBusConnection for a name that was never registered.
    PowerAssertion disconnected(QDBusConnection(QStringLiteral("no-such-connection")), logindName);
    disconnected.setIdleSleepBlocked(true, QStringLiteral("serving"));
    EXPECT_FALSE(disconnected.holdsIdleBlock());
}

} // namespace
} // namespace varnel
