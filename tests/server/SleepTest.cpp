// The server and the computer's sleep: logind's locks while serving, the keep-awake choice,
// and a sleep that stops the server.
#include "FakeLogind.h"
#include "MediaServerFixture.h"

#include "platform/PowerAssertion.h"
#include "platform/UserDefaults.h"
#include "support/TestTools.h"

#include <QDBusConnection>

namespace varnel::test {
namespace {

class ServerSleep : public MediaServerFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(logind.isServing());
        defaults = std::make_unique<UserDefaults>(temp.file("defaults.json"));
        options.defaults = defaults.get();
        options.power = &power;
    }
    void TearDown() override
    {
        server.reset(); // before the power assertion it uses
    }

    // A let-go lock is seen as free once the bus has dropped its copy of the descriptor too,
    // so the tests wait for that.
    std::optional<FakeLogind::Lock> heldLock(const QString& what) const
    {
        for (const FakeLogind::Lock& lock : logind.locks())
            if (lock.what == what && FakeLogind::isHeld(lock))
                return lock;
        return std::nullopt;
    }

    FakeLogind logind;
    PowerAssertion power{QDBusConnection::sessionBus(), logind.service()};
    std::unique_ptr<UserDefaults> defaults;
};

TEST_F(ServerSleep, ServingHoldsTheLocksTheChoiceAsks)
{
    start();
    EXPECT_TRUE(server->keepsMacAwake()); // nothing stored yet
    EXPECT_TRUE(heldLock("idle"));
    EXPECT_TRUE(heldLock("sleep"));
    server->setKeepsMacAwake(false);
    EXPECT_TRUE(waitFor([&] { return !heldLock("idle"); }));
    EXPECT_TRUE(heldLock("sleep"));
    EXPECT_EQ(defaults->json(MediaServer::kKeepsAwakeKey), QJsonValue(false));
    server->setKeepsMacAwake(true);
    EXPECT_TRUE(heldLock("idle"));
    server->stop();
    EXPECT_TRUE(waitFor([&] { return !heldLock("idle"); }));
    EXPECT_TRUE(waitFor([&] { return !heldLock("sleep"); }));

    // A new server reads the stored choice.
    server->setKeepsMacAwake(false);
    server = std::make_unique<MediaServer>(options);
    EXPECT_FALSE(server->keepsMacAwake());
}

TEST_F(ServerSleep, ASleepStopsTheServerAndLetsItGoAhead)
{
    start();
    logind.prepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return !server->isRunning(); }));
    EXPECT_EQ(server->lastError(), MediaServer::kWentToSleep);
    EXPECT_TRUE(waitFor([&] { return !heldLock("sleep"); }));
    EXPECT_TRUE(waitFor([&] { return !heldLock("idle"); }));
    EXPECT_EQ(server->port(), 0);
}

} // namespace
} // namespace varnel::test
