// The pools nobody waits for: a task that waits (on a disk that stopped answering, here on a
// condition the test holds) never holds up the work queued behind it, while tasks that work
// still run no more at once than the pool's limit.
#include "platform/UnjoinedPool.h"

#include "support/TestTools.h"

#include <QFuture>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <pthread.h>
#include <time.h>

using namespace varnel;

namespace {

// A task held until the test lets it go.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> waiting{0};

    void wait()
    {
        ++waiting;
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void letGo()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

std::chrono::nanoseconds threadProcessorTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Two tasks that keep the processor busy for several graces each, measured on their own
// thread's clock (so a busy machine only makes them slower): whether they ever overlapped.
bool workingTasksOverlap(unjoined_pool::Pool& pool)
{
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    const auto work = [&] {
        if (++inside > 1)
            overlapped = true;
        const auto start = threadProcessorTime();
        while (threadProcessorTime() - start < std::chrono::milliseconds(3 * unjoined_pool::kGraceMs)) {
        }
        if (inside > 1)
            overlapped = true;
        --inside;
    };
    QFuture<void> first = pool.run(work);
    QFuture<void> second = pool.run(work);
    EXPECT_TRUE(test::waitFor([&] { return first.isFinished() && second.isFinished(); }));
    return overlapped;
}

} // namespace

// A pool of one whose task waits still runs the next task; once the waiting task ends, the
// pool's limit holds again for tasks that work.
TEST(UnjoinedPoolTest, AWaitingTaskNeverHoldsTheNextOne)
{
    unjoined_pool::Pool pool(QStringLiteral("test-waiting"), 1);
    auto gate = std::make_shared<Gate>();
    const auto opened = qScopeGuard([gate] { gate->letGo(); }); // a failed step never leaves it held
    QFuture<void> held = pool.run([gate] { gate->wait(); });
    ASSERT_TRUE(test::waitFor([&] { return gate->waiting == 1; }));

    QFuture<int> next = pool.run([] { return 7; });
    ASSERT_TRUE(test::waitFor([&] { return next.isFinished(); }, 60000)) << "the queued task waited for the held one";
    EXPECT_EQ(next.result(), 7);
    EXPECT_FALSE(held.isFinished());

    gate->letGo();
    ASSERT_TRUE(test::waitFor([&] { return held.isFinished(); }));
    EXPECT_FALSE(workingTasksOverlap(pool)) << "the held task's place was not given back";
    EXPECT_TRUE(pool.waitForDone(60000));
}

// Tasks that keep the processor busy keep their places: the limit bounds them, however long
// they run.
TEST(UnjoinedPoolTest, WorkingTasksRunNoMoreAtOnceThanTheLimit)
{
    unjoined_pool::Pool pool(QStringLiteral("test-working"), 1);
    EXPECT_FALSE(workingTasksOverlap(pool));
}

// A pool let go of while a task that was set aside still waits is kept until that task ends;
// letting go of it never waits for the task.
TEST(UnjoinedPoolTest, AbandoningAPoolNeverWaitsForItsWaitingTask)
{
    auto* pool = unjoined_pool::make(QStringLiteral("test-abandoned"), 1);
    auto gate = std::make_shared<Gate>();
    const auto opened = qScopeGuard([gate] { gate->letGo(); });
    auto ended = std::make_shared<std::atomic<bool>>(false);
    pool->start([gate, ended] {
        gate->wait();
        *ended = true;
    });
    ASSERT_TRUE(test::waitFor([&] { return gate->waiting == 1; }));
    QFuture<void> next = pool->run([] {});
    ASSERT_TRUE(test::waitFor([&] { return next.isFinished(); }, 60000));

    EXPECT_TRUE(test::endsWithin([pool] { unjoined_pool::abandon(pool); }, 30000));
    gate->letGo();
    EXPECT_TRUE(test::waitFor([&] { return ended->load(); }));
}
