#include "secure/VaultMoveThread.h"

#include "support/TestTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace varnel;

// A connection the program closes while a move runs is closed for its peer at once, not when
// the move ends (the move's thread holds copies of what was open when it started).
TEST(VaultMoveThreadTest, AConnectionClosedDuringAMoveEndsForItsPeer)
{
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    std::promise<void> endMove;
    std::shared_future<void> moveMayEnd = endMove.get_future().share();
    std::atomic<bool> moving{false};
    VaultMoveThread thread;
    thread.start([&moving, moveMayEnd] {
        moving = true;
        moveMayEnd.wait();
    });
    ASSERT_TRUE(test::waitFor([&moving] { return moving.load(); }, 60000));

    ::close(pair[0]);
    pollfd peer{pair[1], POLLIN, 0};
    const int ready = ::poll(&peer, 1, 30000); // a hang guard: the end shows at once
    char byte = 0;
    const ssize_t read = ready == 1 ? ::recv(pair[1], &byte, 1, MSG_DONTWAIT) : -1;

    endMove.set_value();
    EXPECT_TRUE(thread.waitForDone(60000));
    ::close(pair[1]);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(read, 0) << "the peer didn't see the connection end";
}
