#include "library/DatabaseQueue.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace varnel {
namespace {

qint64 countRows(SqliteConnection& db)
{
    SqliteStatement count(db, "SELECT count(*) FROM item");
    count.step();
    return count.integer(0);
}

// A job from the queue's own thread runs at once, nested in the running transaction (it used
// to wait for itself); a job after stop() or without a connection fails with an error the
// caller sees (it used to wait forever, or hand back nothing).
TEST(DatabaseQueueTest, RunsNestedJobsInlineAndRefusesWhatItCannotRun)
{
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("queue.sqlite"));
    const auto openQueue = [&] {
        auto queue = std::make_unique<DatabaseQueue>(path);
        queue->write([](SqliteConnection& db) { db.execute("CREATE TABLE IF NOT EXISTS item (name TEXT)"); });
        return queue;
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<DatabaseQueue>()> make;
        std::function<qint64(DatabaseQueue&)> run;
        qint64 expectedRows;   // when no error is expected
        const char* error;     // the DatabaseError's text, or nullptr
    };
    const Case cases[] = {
        {"from inside a job", openQueue,
         [](DatabaseQueue& queue) {
             return queue.write([&](SqliteConnection& db) {
                 db.execute("INSERT INTO item VALUES ('kept')");
                 // A nested write that fails is rolled back alone.
                 EXPECT_THROW(queue.write([](SqliteConnection& inner) {
                     inner.execute("INSERT INTO item VALUES ('dropped')");
                     inner.execute("no such statement");
                 }),
                              DatabaseError);
                 return queue.read([](SqliteConnection& inner) { return countRows(inner); });
             });
         },
         1, nullptr},
        {"after stop",
         [&] {
             auto queue = openQueue();
             queue->stop();
             return queue;
         },
         [](DatabaseQueue& queue) { return queue.read(countRows); }, 0, "The library database is closed."},
        {"without a connection",
         [] { return std::make_unique<DatabaseQueue>([] { return std::unique_ptr<SqliteConnection>(); }); },
         [](DatabaseQueue& queue) { return queue.read(countRows); }, 0, "The library database is not open."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto queue = testCase.make();
        try {
            const qint64 rows = testCase.run(*queue);
            EXPECT_EQ(testCase.error, nullptr);
            EXPECT_EQ(rows, testCase.expectedRows);
        } catch (const DatabaseError& error) {
            ASSERT_NE(testCase.error, nullptr) << error.message().toStdString();
            EXPECT_EQ(error.message(), QString::fromUtf8(testCase.error));
        }
    }
    // What the nested jobs committed stays after the queue closes.
    EXPECT_EQ(openQueue()->read(countRows), 1);
}

// Spins the main thread's event loop until `done` holds; the deadline only ends a broken run.
void processEventsUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(60'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A write submitted without waiting runs in submission order: a read submitted after it sees
// it, even when the queue was busy as it came; a failing one is rolled back whole and its
// error comes back on the submitting (main) thread through the event loop.
TEST(DatabaseQueueTest, SubmittedWritesKeepTheOrderAndReportFailuresOnTheCallersThread)
{
    test::TempDir dir;
    DatabaseQueue queue(dir.file(QStringLiteral("queue.sqlite")));
    queue.write([](SqliteConnection& db) { db.execute("CREATE TABLE item (name TEXT)"); });
    QObject context;
    std::optional<DatabaseError> failure;
    bool failedOnMainThread = false;
    const auto noteFailure = [&](const DatabaseError& error) {
        failure = error;
        failedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    };

    // The queue is busy with a job that holds it until the test lets go.
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    bool heldUntilLetGo = false;
    queue.submitWrite([&](SqliteConnection&) {
        heldUntilLetGo = released.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }, &context, noteFailure);
    queue.submitWrite([](SqliteConnection& db) { db.execute("INSERT INTO item VALUES ('first')"); }, &context, noteFailure);
    queue.submitWrite([](SqliteConnection& db) {
        db.execute("INSERT INTO item VALUES ('rolled back')");
        db.execute("INSERT INTO nowhere VALUES (1)");
    }, &context, noteFailure);
    letGo.set_value(); // only now: the submissions above came back while the queue was held

    EXPECT_EQ(queue.read(countRows), 1);
    EXPECT_TRUE(heldUntilLetGo);
    // The failure is a queued call: it waits for the caller's event loop.
    EXPECT_FALSE(failure.has_value());
    processEventsUntil([&] { return failure.has_value(); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->message().contains(QLatin1String("no such table: nowhere"))) << failure->what();
    EXPECT_TRUE(failedOnMainThread);
}

// stop() still runs the writes queued before it; after it a submission is refused at once, and
// a queue without a connection reports each write as failed.
TEST(DatabaseQueueTest, StopRunsQueuedWritesThenRefusesNewOnes)
{
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("queue.sqlite"));
    QObject context;
    int failures = 0;
    const auto countFailure = [&](const DatabaseError&) { ++failures; };
    {
        DatabaseQueue queue(path);
        queue.write([](SqliteConnection& db) { db.execute("CREATE TABLE item (name TEXT)"); });
        for (int i = 0; i < 20; ++i)
            queue.submitWrite([](SqliteConnection& db) { db.execute("INSERT INTO item VALUES ('queued')"); }, &context,
                              countFailure);
        queue.stop();
        try {
            queue.submitWrite([](SqliteConnection& db) { db.execute("INSERT INTO item VALUES ('late')"); }, &context,
                              countFailure);
            ADD_FAILURE() << "a write after stop() was taken";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("The library database is closed."));
        }
    }
    EXPECT_EQ(DatabaseQueue(path).read(countRows), 20);

    std::optional<QString> notOpen;
    {
        DatabaseQueue closed([] { return std::unique_ptr<SqliteConnection>(); });
        closed.submitWrite([](SqliteConnection&) {}, &context, [&](const DatabaseError& error) { notOpen = error.message(); });
    }
    processEventsUntil([&] { return notOpen.has_value(); });
    EXPECT_EQ(notOpen, QStringLiteral("The library database is not open."));
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace varnel
