#include "pages/ArtworkCache.h"

#include "support/TestTools.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace varnel {
namespace {

QByteArray pngOf(QSize size, Qt::GlobalColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Track trackAt(const QString& path)
{
    Track track;
    track.id = path;
    return track;
}

// A reader over pictures held in memory that counts its reads per path. A path listed in
// `gated` waits until the test releases the gate.
struct CountingReader {
    QMutex mutex;
    QHash<QString, QByteArray> pictures;
    QHash<QString, int> reads;
    QString gated;
    QSemaphore entered; // released as a read of the gated path begins
    QSemaphore gate;

    int readsOf(const QString& path)
    {
        QMutexLocker lock(&mutex);
        return reads.value(path);
    }
    ArtworkCache::Reader reader()
    {
        return [this](const QString& path) {
            if (path == gated) {
                entered.release();
                gate.acquire();
            }
            QMutexLocker lock(&mutex);
            reads[path] += 1;
            return pictures.value(path);
        };
    }
};

class ArtworkCacheTest : public ::testing::Test {
protected:
    // Asks and waits for the answer; true when one came.
    bool ask(ArtworkCache& cache, const QString& path, QImage* answer = nullptr)
    {
        auto answered = std::make_shared<bool>(false);
        cache.image(trackAt(path), &m_receiver, [answered, answer](const QImage& image) {
            *answered = true;
            if (answer)
                *answer = image;
        });
        return test::waitFor([answered] { return *answered; });
    }

    CountingReader m_source;
    QObject m_receiver;
};

TEST_F(ArtworkCacheTest, AFileWithoutAPictureIsReadOnceAndAnsweredFromTheCacheAfter)
{
    ArtworkCache cache(m_source.reader());
    QImage answer(1, 1, QImage::Format_RGB32);
    ASSERT_TRUE(ask(cache, QStringLiteral("/music/plain.mp3"), &answer));
    EXPECT_TRUE(answer.isNull());

    bool answeredAtOnce = false;
    cache.image(trackAt(QStringLiteral("/music/plain.mp3")), &m_receiver, [&](const QImage& image) {
        answeredAtOnce = true;
        EXPECT_TRUE(image.isNull());
    });
    EXPECT_TRUE(answeredAtOnce);
    EXPECT_EQ(m_source.readsOf(QStringLiteral("/music/plain.mp3")), 1);
}

TEST_F(ArtworkCacheTest, HoldsSixtyFourEntriesAndEmptiesWholeOnTheNextStore)
{
    ArtworkCache cache(m_source.reader());
    m_source.pictures.insert(QStringLiteral("/music/0.mp3"), pngOf(QSize(4, 4), Qt::blue));
    for (int index = 0; index < 63; ++index)
        ASSERT_TRUE(ask(cache, QStringLiteral("/music/%1.mp3").arg(index)));
    EXPECT_EQ(cache.entryCount(), 63);

    ASSERT_TRUE(ask(cache, QStringLiteral("/music/63.mp3")));
    EXPECT_EQ(cache.entryCount(), 64);

    // A held path is answered without emptying anything.
    QImage held;
    ASSERT_TRUE(ask(cache, QStringLiteral("/music/0.mp3"), &held));
    EXPECT_FALSE(held.isNull());
    EXPECT_EQ(cache.entryCount(), 64);
    EXPECT_EQ(m_source.readsOf(QStringLiteral("/music/0.mp3")), 1);

    ASSERT_TRUE(ask(cache, QStringLiteral("/music/64.mp3")));
    EXPECT_EQ(cache.entryCount(), 1);
    EXPECT_TRUE(cache.holds(QStringLiteral("/music/64.mp3")));

    ASSERT_TRUE(ask(cache, QStringLiteral("/music/0.mp3")));
    EXPECT_EQ(m_source.readsOf(QStringLiteral("/music/0.mp3")), 2);
}

TEST_F(ArtworkCacheTest, ALargeCoverComesBackScaledToTheLongerSideLimit)
{
    ArtworkCache cache(m_source.reader());
    m_source.pictures.insert(QStringLiteral("/music/big.flac"), pngOf(QSize(3000, 2000), Qt::red));
    m_source.pictures.insert(QStringLiteral("/music/broken.flac"), QByteArray("not an image"));
    QImage big;
    ASSERT_TRUE(ask(cache, QStringLiteral("/music/big.flac"), &big));
    EXPECT_EQ(big.size(), QSize(512, 341));
    EXPECT_EQ(big.pixelColor(100, 100), QColor(Qt::red));

    QImage broken(1, 1, QImage::Format_RGB32);
    ASSERT_TRUE(ask(cache, QStringLiteral("/music/broken.flac"), &broken));
    EXPECT_TRUE(broken.isNull());
    EXPECT_TRUE(cache.holds(QStringLiteral("/music/broken.flac")));
}

TEST_F(ArtworkCacheTest, LookupsOfAPathBeingReadJoinTheOneRead)
{
    ArtworkCache cache(m_source.reader());
    m_source.gated = QStringLiteral("/music/slow.mp3");
    m_source.pictures.insert(m_source.gated, pngOf(QSize(8, 8), Qt::green));
    int answers = 0;
    for (int asked = 0; asked < 3; ++asked)
        cache.image(trackAt(m_source.gated), &m_receiver, [&](const QImage& image) {
            EXPECT_FALSE(image.isNull());
            ++answers;
        });
    m_source.gate.release();
    ASSERT_TRUE(test::waitFor([&] { return answers == 3; }));
    EXPECT_EQ(m_source.readsOf(m_source.gated), 1);
}

TEST_F(ArtworkCacheTest, AReadWhoseCallersAreGoneIsDroppedBeforeItStarts)
{
    // One worker: the second read waits behind the first, gated one.
    ArtworkCache cache(m_source.reader(), 1);
    m_source.gated = QStringLiteral("/music/first.mp3");
    bool firstAnswered = false;
    cache.image(trackAt(m_source.gated), &m_receiver, [&](const QImage&) { firstAnswered = true; });
    auto leaving = std::make_unique<QObject>();
    bool leftAnswered = false;
    cache.image(trackAt(QStringLiteral("/music/left.mp3")), leaving.get(), [&](const QImage&) { leftAnswered = true; });
    leaving.reset();
    m_source.gate.release();
    ASSERT_TRUE(test::waitFor([&] { return firstAnswered; }));
    // Queued behind the dropped read on the one worker, so answered after it was skipped.
    ASSERT_TRUE(ask(cache, QStringLiteral("/music/after.mp3")));

    EXPECT_FALSE(leftAnswered);
    EXPECT_EQ(m_source.readsOf(QStringLiteral("/music/left.mp3")), 0);
    EXPECT_FALSE(cache.holds(QStringLiteral("/music/left.mp3")));
}

// A read that doesn't end (a slow disk) never holds up the cache's end, which comes when the
// application quits: the read is abandoned and its answer dropped.
TEST_F(ArtworkCacheTest, DestroyingTheCacheNeverWaitsForARead)
{
    m_source.gated = QStringLiteral("/music/stuck.mp3");
    auto cache = std::make_unique<ArtworkCache>(m_source.reader());
    bool answered = false;
    cache->image(trackAt(m_source.gated), &m_receiver, [&](const QImage&) { answered = true; });
    ASSERT_TRUE(m_source.entered.tryAcquire(1, 30000));

    // Should the destructor wait for the read, this lets it go on long after.
    std::atomic<bool> released = false;
    QSemaphore stopReleasing;
    std::thread releaser([&] {
        if (!stopReleasing.tryAcquire(1, 20000))
            released = true;
        m_source.gate.release();
    });
    cache.reset();
    EXPECT_FALSE(released) << "the cache waited for the read";
    stopReleasing.release();
    releaser.join();
    // The abandoned read ends by itself, and its answer goes nowhere.
    ASSERT_TRUE(test::waitFor([&] { return m_source.readsOf(m_source.gated) == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace varnel
