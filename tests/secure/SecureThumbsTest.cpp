/*
 * Checks how pictures of videos and PDFs are rendered, stored and dropped. The first tests run the
 * real renderers on files made on the spot; the fixture's tests give SecureThumbs a fake that
 * counts its calls and can be held, so that a test can act in the middle of a render. Requests are
 * rendered on the threads of renderPool(), which outlives the single cache, and a picture is kept
 * only if the cache wasn't emptied meanwhile. Tests therefore wait for the pool, and run the
 * events, before they conclude that nothing was stored.
 */
#include "secure/SecureThumbs.h"

#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace varnel {
namespace {

TEST(SecureThumbsTimes, AVideosFrameIsATenthInButNotBeforeOneSecond)
{
    struct Case {
        std::optional<double> duration;
        double seconds;
    };
    // A tenth of 60 is 6 and of 1200 is 120. A tenth of 5 would be 0.5, so the floor of 1 applies,
    // as it does to an unknown or zero duration.
    const Case cases[] = {{5.0, 1.0}, {60.0, 6.0}, {1200.0, 120.0}, {std::nullopt, 1.0}, {0.0, 1.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(SecureThumbs::videoFrameSeconds(c.duration), c.seconds);
}

TEST(SecureThumbsRender, RendersAPdfsFirstPageAndAVideoFrameWithinTheirSizes)
{
    test::TempDir dir;
    const QString pdf = dir.file(QStringLiteral("doc.pdf"));
    {
        // The inner scope ends the painter and then the writer, which completes the file before it
        // is rendered.
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 2000, 2000), Qt::red);
    }
    const QImage page = SecureThumbs::renderPdf(pdf);
    ASSERT_FALSE(page.isNull());
    EXPECT_LE(page.width(), 360);
    EXPECT_LE(page.height(), 480);
    // Touching one limit shows that the page is scaled to fill the 360 by 480 box, not merely kept
    // inside it.
    EXPECT_TRUE(page.width() == 360 || page.height() == 480);
    EXPECT_TRUE(SecureThumbs::renderPdf(dir.write(QStringLiteral("bad.pdf"), "%PDF-1.4 broken")).isNull());

    const QString video = dir.file(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=d=3:s=640x360:r=10", "-pix_fmt", "yuv420p", video}));
    const QImage frame = SecureThumbs::renderVideo(video);
    ASSERT_FALSE(frame.isNull());
    // 640 by 360 scaled to a width of 480 gives a height of 360 * 480 / 640 = 270.
    EXPECT_EQ(frame.size(), QSize(480, 270));
    EXPECT_TRUE(SecureThumbs::renderVideo(dir.write(QStringLiteral("bad.mp4"), "nope")).isNull());
}

// A frame taken from a video on a disk that stops answering (a gocryptfs mount under kill
// -STOP) holds a thread of the renders' own pool, never one of Qt's global pool, whose end the
// application waits for at quit.
TEST(SecureThumbsStalledDisk, ARenderHeldByAStoppedDiskHoldsNothingQuitWaitsFor)
{
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    test::TempDir dir;
    test::GocryptfsMount mount(dir, dir.file("cipher"), dir.file("mnt"));
    ASSERT_TRUE(mount.mounted());
    const QString made = dir.file("clip.mp4");
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=5:duration=2", made}));
    const QString video = mount.point() + "/clip.mp4";
    ASSERT_TRUE(QFile::copy(made, video));
    // The pool is shared, so the count is compared with what was busy before and not with zero.
    const int busyBefore = SecureThumbs::renderPool()->activeThreadCount();
    // Stopped only now, since the copy above needs a disk that answers.
    ASSERT_TRUE(mount.stop());
    {
        SecureThumbs thumbs;
        thumbs.requestVideo(video);
        ASSERT_TRUE(test::waitFor([&] { return SecureThumbs::renderPool()->activeThreadCount() > busyBefore; }));
        // A timeout of 0 doesn't wait: this is true only if the global pool has nothing to do
        // right now.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(0));
        thumbs.clear();
    }
    // The held render can end only when the disk answers again, so this has to come before the
    // wait for the pool.
    ASSERT_TRUE(mount.resume());
    EXPECT_TRUE(SecureThumbs::renderPool()->waitForDone(120000));
}

// Renders through a fake that counts calls and can be held.
class SecureThumbsTest : public ::testing::Test {
protected:
    // Renders still running use this fixture's counter and semaphore, so they are let go and
    // waited for before the members are destroyed. The permits are far more than the tests here
    // can hold.
    void TearDown() override
    {
        hold.release(1000);
        SecureThumbs::renderPool()->waitForDone();
        QCoreApplication::processEvents();
    }
    SecureThumbs::Renderer renderer()
    {
        return [this](const QString& path) {
            // Counted before the hold, so renders tells how many have started, not how many have
            // finished. Words in the path choose what happens next: "held" waits for a permit,
            // "broken" gives no picture.
            ++renders;
            if (path.contains(QStringLiteral("held")))
                hold.acquire();
            if (path.contains(QStringLiteral("broken")))
                return QImage();
            QImage image(100, 100, QImage::Format_RGBA8888); // 40000 bytes
            image.fill(Qt::blue);
            return image;
        };
    }
    // A failed render ends the flight too, so the picture itself has to be checked separately.
    void waitStored(SecureThumbs& thumbs, const QString& key)
    {
        ASSERT_TRUE(test::waitFor([&] { return !thumbs.isInFlight(key); }, 120000));
    }

    std::atomic<int> renders{0};
    QSemaphore hold;
};

TEST_F(SecureThumbsTest, OneRenderPerKeyAndAFailureFreesIt)
{
    SecureThumbs thumbs(renderer(), renderer());
    thumbs.requestVideo(QStringLiteral("/v/a.mp4"));
    thumbs.requestVideo(QStringLiteral("/v/a.mp4")); // in flight
    waitStored(thumbs, QStringLiteral("/v/a.mp4"));
    thumbs.requestVideo(QStringLiteral("/v/a.mp4")); // stored
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(thumbs.image(QStringLiteral("/v/a.mp4")));

    thumbs.requestPDF(QStringLiteral("/v/broken.pdf"));
    waitStored(thumbs, QStringLiteral("/v/broken.pdf"));
    EXPECT_FALSE(thumbs.image(QStringLiteral("/v/broken.pdf")));
    thumbs.requestPDF(QStringLiteral("/v/broken.pdf"));
    waitStored(thumbs, QStringLiteral("/v/broken.pdf"));
    // One render for a.mp4 and two for broken.pdf.
    EXPECT_EQ(renders, 3) << "a failed key is tried again";
}

TEST_F(SecureThumbsTest, TheCacheDropsTheLeastRecentlyUsedPastItsLimit)
{
    // At 40000 bytes a picture, two take 80000 and a third would make 120000, so one has to go.
    SecureThumbs thumbs(renderer(), renderer(), 100000); // room for two pictures
    for (const char* key : {"/a", "/b"}) {
        thumbs.requestVideo(QString::fromLatin1(key));
        waitStored(thumbs, QString::fromLatin1(key));
    }
    EXPECT_TRUE(thumbs.image(QStringLiteral("/a"))); // /b is now the least recently used
    thumbs.requestVideo(QStringLiteral("/c"));
    waitStored(thumbs, QStringLiteral("/c"));
    EXPECT_TRUE(thumbs.image(QStringLiteral("/a")));
    EXPECT_FALSE(thumbs.image(QStringLiteral("/b")));
    EXPECT_TRUE(thumbs.image(QStringLiteral("/c")));
    EXPECT_EQ(thumbs.storedBytes(), 80000);
}

TEST_F(SecureThumbsTest, ARenderStartedBeforeEmptyingStoresNothing)
{
    SecureThumbs thumbs(renderer(), renderer());
    QSignalSpy stored(&thumbs, &SecureThumbs::imageStored);
    thumbs.requestVideo(QStringLiteral("/v/held.mp4"));
    // At 1 the render is inside the fake and held there, so clear() meets a running one.
    ASSERT_TRUE(test::waitFor([&] { return renders == 1; }));
    thumbs.clear();
    EXPECT_FALSE(thumbs.isInFlight(QStringLiteral("/v/held.mp4")));
    hold.release();
    // The render now ends with a real picture; waiting for it and running the events gives a wrong
    // store the time to show.
    SecureThumbs::renderPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(thumbs.image(QStringLiteral("/v/held.mp4")));
    EXPECT_EQ(stored.count(), 0);

    // The key may be asked for again at once, in the next session.
    thumbs.requestVideo(QStringLiteral("/v/a.mp4"));
    waitStored(thumbs, QStringLiteral("/v/a.mp4"));
    EXPECT_TRUE(thumbs.image(QStringLiteral("/v/a.mp4")));
}

// Renders still waiting for a slot when the cache empties, or when it is destroyed, never
// open their file; the three running ones end safely after the cache has gone.
TEST_F(SecureThumbsTest, RendersWaitingWhenTheCacheEmptiesOrGoesReadNothing)
{
    // The three "held" paths take the slots and the other two wait. Asking for a video with a .pdf
    // name makes no difference, as both renderers are the same fake.
    const auto requestFive = [](SecureThumbs& thumbs) {
        for (const char* key : {"/v/held1.mp4", "/v/held2.mp4", "/v/held3.pdf", "/v/waiting1.mp4", "/v/waiting2.pdf"})
            thumbs.requestVideo(QString::fromLatin1(key));
    };
    {
        SecureThumbs thumbs(renderer(), renderer());
        requestFive(thumbs);
        ASSERT_TRUE(test::waitFor([&] { return renders == 3; }));
        thumbs.clear();
        hold.release(3);
        // The gate is first come, first served: this one renders after the two waiting.
        thumbs.requestVideo(QStringLiteral("/v/after.mp4"));
        waitStored(thumbs, QStringLiteral("/v/after.mp4"));
        // The three held renders and this one make 4; had the two waiting ones run as well, it
        // would be 6.
        EXPECT_EQ(renders, 4);
        EXPECT_TRUE(thumbs.image(QStringLiteral("/v/after.mp4")));
        EXPECT_FALSE(thumbs.image(QStringLiteral("/v/held1.mp4")));
    }

    // Empties the pool before the counter is reset, so no render of the first part is counted in
    // the second.
    SecureThumbs::renderPool()->waitForDone();
    renders = 0;
    auto thumbs = std::make_unique<SecureThumbs>(renderer(), renderer());
    requestFive(*thumbs);
    ASSERT_TRUE(test::waitFor([&] { return renders == 3; }));
    thumbs.reset();
    hold.release(3);
    SecureThumbs::renderPool()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(renders, 3);
}

TEST_F(SecureThumbsTest, AtMostThreeRenderAtOnce)
{
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    QSemaphore gate;
    SecureThumbs::Renderer slow = [&](const QString&) {
        // The increment gives the number with this render included, so most keeps the highest
        // number seen.
        most = std::max(most.load(), ++running);
        gate.acquire();
        --running;
        return QImage(1, 1, QImage::Format_RGBA8888);
    };
    SecureThumbs thumbs(slow, slow);
    for (int i = 0; i < 6; ++i)
        thumbs.requestVideo(QStringLiteral("/v/%1.mp4").arg(i));
    ASSERT_TRUE(test::waitFor([&] { return running == 3; }));
    // One permit for each of the six, so the three still waiting don't block once a slot is free.
    gate.release(6);
    // The renderer refers to local variables of this test, so all six have to be finished before
    // it returns.
    ASSERT_TRUE(test::waitFor([&] {
        for (int i = 0; i < 6; ++i)
            if (thumbs.isInFlight(QStringLiteral("/v/%1.mp4").arg(i)))
                return false;
        return true;
    }, 120000));
    EXPECT_EQ(most, 3);
}

} // namespace
} // namespace varnel
