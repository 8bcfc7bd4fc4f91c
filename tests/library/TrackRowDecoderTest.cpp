#include "library/TrackRowDecoder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

namespace varnel {
namespace {

// Batches read from an in-memory table of `rows` readable rows.
class StoredRowsSource {
public:
    explicit StoredRowsSource(int rows)
    {
        sqlite3_open(":memory:", &m_db);
        sqlite3_exec(m_db,
                     "CREATE TABLE track (id TEXT, title TEXT, artist TEXT, album TEXT, genre TEXT, "
                     "durationSeconds DOUBLE, rating INTEGER, playCount INTEGER, addedAt DATETIME);",
                     nullptr, nullptr, nullptr);
        const std::string insert = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
            + std::to_string(rows) + ") INSERT INTO track SELECT '/m/' || i || '.mp3', 'T', 'A', 'B', '', 1, 0, 0, "
                                     "'2024-01-01 00:00:00.000' FROM n";
        sqlite3_exec(m_db, insert.c_str(), nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(m_db, StoredTrackRows::kSelect, -1, &m_statement, nullptr);
    }
    ~StoredRowsSource()
    {
        sqlite3_finalize(m_statement);
        sqlite3_close(m_db);
    }

    // Fills `batch` until it is full or the rows run out; false when none were left.
    bool fill(StoredTrackRows& batch)
    {
        while (!batch.isFull() && sqlite3_step(m_statement) == SQLITE_ROW)
            batch.append(m_statement);
        return !batch.isEmpty();
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

// One thread below kTwoThreadRows expected rows, two from there on; whichever thread decodes a
// batch, the tracks come out in the order the rows were read.
class TrackRowDecoderPaths : public testing::TestWithParam<qsizetype> {};

TEST_P(TrackRowDecoderPaths, DecodesEveryBatchInOrder)
{
    StoredRowsSource source(30'000);
    TrackRowDecoder decoder(GetParam());
    StoredTrackRows batch;
    while (source.fill(batch) && batch.isFull())
        batch = decoder.handOver(std::move(batch));
    qsizetype leftOut = -1;
    const QList<Track> tracks = decoder.finish(std::move(batch), &leftOut);
    EXPECT_EQ(leftOut, 0);
    ASSERT_EQ(tracks.size(), 30'000);
    for (qsizetype i = 0; i < tracks.size(); ++i)
        ASSERT_EQ(tracks[i].id, QStringLiteral("/m/%1.mp3").arg(i + 1));
}

// A load that fails part way drops its decoder with batches still waiting: nothing waits for
// the rest, and the helper ends by itself.
TEST_P(TrackRowDecoderPaths, DroppedBeforeFinishing)
{
    StoredRowsSource source(30'000);
    auto decoder = std::make_unique<TrackRowDecoder>(GetParam());
    StoredTrackRows batch;
    for (int i = 0; i < 6 && source.fill(batch); ++i)
        batch = decoder->handOver(std::move(batch));
    decoder.reset();
    SUCCEED();
}

INSTANTIATE_TEST_SUITE_P(OneAndTwoThreads, TrackRowDecoderPaths,
                         testing::Values(qsizetype(0), TrackRowDecoder::kTwoThreadRows));

} // namespace
} // namespace varnel
