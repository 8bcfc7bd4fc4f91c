#include "library/DatabaseQueue.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

} // namespace
} // namespace varnel
