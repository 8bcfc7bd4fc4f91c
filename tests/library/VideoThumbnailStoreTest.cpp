/*
 * Checks the path of a video thumbnail: the cache file's name, an answer from memory, from the
 * disk or from a new render, and the choice of old files to remove. The store tests copy one
 * encoded clip for their videos and wait by running the event loop until an answer or a counter
 * arrives. Where timing matters, a renderer blocked on a condition variable stands in, so a test
 * can join, cancel or delete while a render is known to be running; it has to be opened before the
 * test waits for an image. The render gate and the eviction rules are tested without a store.
 */
#include "library/VideoThumbnailStore.h"

#include "LibraryTestSupport.h"
#include "MediaFixtures.h"
#include "library/SecureModeState.h"
#include "library/VideoThumbnailEviction.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace varnel {
namespace {

TEST(ThumbnailKey, PublishedValues)
{
    // The key is the cache file's name without its ending, so another result for the same path,
    // size and time would leave thumbnails already on disk unfound. That is why one exact value is
    // pinned here, while the next line checks just the length of 16 characters.
    EXPECT_EQ(thumbnailKey(QStringLiteral("/Users/a/v.mp4"), 10, 1'700'000'000), QStringLiteral("56b3e03dbccc0f6d"));
    EXPECT_EQ(thumbnailKey(QStringLiteral("/Users/a/v.mp4"), 11, 1'700'000'000).size(), 16);
}

TEST(ThumbnailKey, CaptureTime)
{
    // The three pairs fit a tenth of the video's length with a lower bound of one second: 20 s
    // gives 2.0, while 5 s would give 0.5 and is raised to 1.0. An unknown length also gets 1.0.
    EXPECT_EQ(thumbnailCaptureSeconds(20.0), 2.0);
    EXPECT_EQ(thumbnailCaptureSeconds(5.0), 1.0);
    EXPECT_EQ(thumbnailCaptureSeconds(std::nullopt), 1.0);
}

// GoogleTest builds a new fixture object for each test, so the folder, the store and its counters
// start fresh; the encoded clip alone is shared through a static pointer.
class VideoThumbnailStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Encoding is slow next to copying, so it is done once per suite. The derived suite below
        // inherits this function and encodes a clip of its own after the first suite has deleted
        // the earlier one.
        s_masters = new test::TempDir();
        ASSERT_TRUE(test::encodeMedia(s_masters->file(QStringLiteral("clip.mp4")), {}, true, 1));
    }
    static void TearDownTestSuite()
    {
        delete s_masters;
        s_masters = nullptr;
    }

    QString video(const QString& name)
    {
        // A copy under its own name has its own path and so its own key; two tests' videos, or two
        // videos in one test, don't answer for each other.
        const QString path = m_dir.file(QStringLiteral("videos/") + name);
        EXPECT_TRUE(test::copyFile(s_masters->file(QStringLiteral("clip.mp4")), path));
        return path;
    }
    QString cacheFile(const QString& path) const
    {
        // Works out the name from the video's present size and modification time in whole seconds,
        // so the video must exist by now and must not be changed between this call and the store's
        // own look.
        const QFileInfo info(path);
        return m_store.directory() + u'/'
            + thumbnailKey(path, info.size(), info.lastModified().toSecsSinceEpoch()) + QStringLiteral(".jpg");
    }
    // Asks and waits for the answer.
    QImage ask(const QString& path, VideoThumbnailStore* store = nullptr)
    {
        // The optional tells "not answered yet" from "answered with a null image", which is a
        // valid answer. The callback may also run inside the call, in which case the wait below
        // ends at once.
        std::optional<QImage> answer;
        (store ? *store : m_store).thumbnail(path, [&](const QImage& image) { answer = image; });
        spinUntil([&] { return answer.has_value(); });
        // A timeout in spinUntil leaves just that function, so this line can be reached without an
        // answer; the caller then gets a null image and its own check fails too.
        return answer.value_or(QImage());
    }
    static void spinUntil(const std::function<bool()>& done)
    {
        // Runs the event loop instead of blocking, because an answer queued for this thread could
        // not be delivered while it sleeps. The 30 seconds are a bound for a broken run, not a
        // delay: the loop ends as soon as the condition holds.
        QDeadlineTimer deadline(30'000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(done());
    }

    static inline test::TempDir* s_masters = nullptr;
    // Declared before the store, whose folder path is built from it, and so destroyed after the
    // store.
    test::TempDir m_dir;
    VideoThumbnailStore m_store{m_dir.file(QStringLiteral("thumbs"))};
};

TEST_F(VideoThumbnailStoreTest, AudioAndSecureModeAnswerNothing)
{
    // No file of this name was written, and no event loop runs between the call and the check, so
    // the answer has to come from inside the call and from the name alone.
    bool answered = false;
    m_store.thumbnail(m_dir.file(QStringLiteral("song.mp3")), [&](const QImage& image) {
        answered = true;
        EXPECT_TRUE(image.isNull());
    });
    EXPECT_TRUE(answered); // at once, without touching the disk
    EXPECT_EQ(m_store.rendersStarted(), 0);

    const QString path = video(QStringLiteral("a.mp4"));
    // Puts the image in memory first; without this the null answer below could merely mean that
    // nothing was cached yet.
    ASSERT_FALSE(ask(path).isNull());
    // The mode is one state for the whole process. The ASSERT stands before it is turned on, since
    // a return between here and the line that turns it off would leave later tests in Secure Mode.
    SecureModeState::shared().setActive(true);
    answered = false;
    m_store.thumbnail(path, [&](const QImage& image) {
        answered = true;
        EXPECT_TRUE(image.isNull()); // even though it is in memory
    });
    SecureModeState::shared().setActive(false);
    EXPECT_TRUE(answered);
}

TEST_F(VideoThumbnailStoreTest, RendersThenAnswersFromDiskAndMemory)
{
    const QString path = video(QStringLiteral("a.mp4"));
    const QImage rendered = ask(path);
    ASSERT_FALSE(rendered.isNull());
    EXPECT_LE(std::max(rendered.width(), rendered.height()), VideoThumbnailStore::kMaxSide);
    EXPECT_EQ(m_store.rendersStarted(), 1);
    // By the time the caller has its image the job is off the books and the JPEG is on disk, so a
    // second store can be started on the folder without a further wait.
    EXPECT_EQ(m_store.pendingRenderJobs(), 0);
    EXPECT_TRUE(QFileInfo::exists(cacheFile(path)));

    // A new store (a new run) answers from the disk without rendering.
    VideoThumbnailStore again(m_store.directory());
    // This store shares the folder with the first one but not its memory, so an image with no
    // render started can have come from the disk alone.
    std::optional<QImage> fromDisk;
    again.thumbnail(path, [&](const QImage& image) { fromDisk = image; });
    spinUntil([&] { return fromDisk.has_value(); });
    EXPECT_FALSE(fromDisk->isNull());
    EXPECT_EQ(again.rendersStarted(), 0);

    // Memory answers at once.
    bool immediate = false;
    // There is no spinUntil here on purpose: the flag can be true on the next line only if the
    // callback ran inside the call.
    again.thumbnail(path, [&](const QImage& image) { immediate = !image.isNull(); });
    EXPECT_TRUE(immediate);
}

TEST_F(VideoThumbnailStoreTest, DamagedCacheFileIsRenderedAgain)
{
    const QString path = video(QStringLiteral("a.mp4"));
    // The store has not been asked for anything yet and QFile does not create missing folders, so
    // the test makes the cache folder itself.
    QDir().mkpath(m_store.directory());
    // Uses the very name the store will look up. A wrong name would still give one render and a
    // good image, and the test would pass without meeting the damaged file.
    QFile damaged(cacheFile(path));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a jpeg");
    damaged.close();

    EXPECT_FALSE(ask(path).isNull());
    EXPECT_EQ(m_store.rendersStarted(), 1);
    // The bad file must also be replaced, or the next run would find it again and render once
    // more.
    EXPECT_FALSE(QImage(cacheFile(path)).isNull());
}

// A renderer that holds every render until the test opens it, counting calls and how many
// run at once.
struct HeldRenderer {
    std::mutex mutex;
    std::condition_variable wake;
    // Stays true once set, so renders that start after the release pass straight through.
    bool open = false;
    int calls = 0;
    int running = 0;
    int mostRunning = 0;

    int runningCount()
    {
        std::lock_guard lock(mutex);
        return running;
    }
    // The renders hold the renderer: a store lets go of renders still running.
    static VideoThumbnailStore::Renderer renderer(const std::shared_ptr<HeldRenderer>& held)
    {
        return [held](const QString&) {
            // The counters are raised before the wait, which lets a test see that a render has
            // begun while it is still held. Waiting gives the mutex back, so further renders can
            // enter and the test can read the counts.
            std::unique_lock lock(held->mutex);
            ++held->calls;
            held->mostRunning = std::max(held->mostRunning, ++held->running);
            held->wake.wait(lock, [&] { return held->open; });
            --held->running;
            QImage image(16, 9, QImage::Format_RGB32);
            image.fill(Qt::red);
            return image;
        };
    }
    int callCount()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        // Several renders may be waiting, and waking one would leave the others held. The lock is
        // given back first, so a woken render need not wait for it.
        wake.notify_all();
    }
};

class VideoThumbnailSharing : public VideoThumbnailStoreTest {
protected:
    void TearDown() override
    {
        // Opened before the wait below: a test that failed early may have left renders held, and
        // the wait would then run to its deadline.
        m_held->release();
        // The renders write into the test's folder: they end before it goes.
        spinUntil([&] { return m_held->runningCount() == 0; });
    }

    // Must stay above the store, whose renderer is made from this pointer while the members are
    // initialised in the order of their declaration.
    std::shared_ptr<HeldRenderer> m_held = std::make_shared<HeldRenderer>();
    VideoThumbnailStore m_heldStore{m_dir.file(QStringLiteral("held-thumbs")), nullptr, HeldRenderer::renderer(m_held)};
};

TEST_F(VideoThumbnailSharing, CallersOfOneVideoShareOneRender)
{
    const QString path = video(QStringLiteral("a.mp4"));
    QImage first;
    QImage second;
    m_heldStore.thumbnail(path, [&](const QImage& image) { first = image; });
    m_heldStore.thumbnail(path, [&](const QImage& image) { second = image; });
    // The render is held, so it can't finish before the second call has joined. Releasing it
    // before both callers are counted could let the second one be answered from memory, and
    // sharing would not be tested.
    spinUntil([&] { return m_heldStore.waitingCallers() == 2; });
    m_held->release();
    spinUntil([&] { return !first.isNull() && !second.isNull(); });
    EXPECT_EQ(m_held->callCount(), 1);
    EXPECT_EQ(m_heldStore.pendingRenderJobs(), 0);
    EXPECT_EQ(m_heldStore.waitingCallers(), 0);
}

TEST_F(VideoThumbnailSharing, CancellingTheLastCallerCancelsTheRender)
{
    const QString path = video(QStringLiteral("a.mp4"));
    const quint64 request =
        m_heldStore.thumbnail(path, [](const QImage&) { ADD_FAILURE() << "a cancelled caller was answered"; });
    // Both conditions are needed: the caller is registered and its render is inside the held
    // renderer, so the cancel meets a running render and not one still to start.
    spinUntil([&] { return m_heldStore.waitingCallers() == 1 && m_held->callCount() == 1; });
    m_heldStore.cancel(request);
    // The counts drop at once although the render's thread is still blocked; cancelling gives up
    // the result and does not wait for the work.
    EXPECT_EQ(m_heldStore.pendingRenderJobs(), 0);
    EXPECT_EQ(m_heldStore.waitingCallers(), 0);

    // A later call while the cancelled render is still held starts a render of its own rather
    // than joining the cancelled one.
    QImage later;
    m_heldStore.thumbnail(path, [&](const QImage& image) { later = image; });
    // The count includes the cancelled render, so 2 means that the new call got its own. The
    // release then ends both, and the first callback reports a failure should the cancelled result
    // reach it.
    spinUntil([&] { return m_heldStore.rendersStarted() == 2; });
    m_held->release();
    spinUntil([&] { return !later.isNull(); });
}

TEST_F(VideoThumbnailSharing, CancellingOneOfTwoCallersKeepsTheRender)
{
    const QString path = video(QStringLiteral("a.mp4"));
    const quint64 leaving =
        m_heldStore.thumbnail(path, [](const QImage&) { ADD_FAILURE() << "a cancelled caller was answered"; });
    QImage kept;
    m_heldStore.thumbnail(path, [&](const QImage& image) { kept = image; });
    spinUntil([&] { return m_heldStore.waitingCallers() == 2; });
    m_heldStore.cancel(leaving);
    // One caller remains, so the job must survive; the single call counted at the end shows it was
    // not started anew.
    EXPECT_EQ(m_heldStore.pendingRenderJobs(), 1);
    m_held->release();
    spinUntil([&] { return !kept.isNull(); });
    EXPECT_EQ(m_held->callCount(), 1);
}

TEST_F(VideoThumbnailSharing, AtMostThreeRendersAtOnce)
{
    QList<QImage> answers;
    for (int i = 0; i < 5; ++i) {
        m_heldStore.thumbnail(video(QStringLiteral("v%1.mp4").arg(i)),
                              [&](const QImage& image) { answers.append(image); });
    }
    // Five callers registered with three renders begun is the steady state while the renderer is
    // held. Running the events once more gives a wrongly admitted fourth render a chance to show
    // itself.
    spinUntil([&] { return m_heldStore.waitingCallers() == 5 && m_held->callCount() == 3; });
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(m_held->callCount(), 3); // the other two wait at the gate
    m_held->release();
    spinUntil([&] { return answers.size() == 5; });
    EXPECT_EQ(m_held->callCount(), 5);
    // Read without the lock because all five renders have answered and none changes the count any
    // more.
    EXPECT_EQ(m_held->mostRunning, 3);
}

TEST_F(VideoThumbnailSharing, MemoryHoldsAtMost256Images)
{
    // Opened from the start, as this test is about the number of images and not about timing.
    m_held->release();
    QStringList paths;
    for (int i = 0; i <= VideoThumbnailStore::kMemoryLimit; ++i)
        paths << video(QStringLiteral("m%1.mp4").arg(i));
    int answered = 0;
    // Asks for all but the last video and waits for them, so the table is exactly full before the
    // one image too many arrives.
    for (qsizetype i = 0; i + 1 < paths.size(); ++i)
        m_heldStore.thumbnail(paths[i], [&](const QImage& image) { answered += image.isNull() ? 0 : 1; });
    spinUntil([&] { return answered == VideoThumbnailStore::kMemoryLimit; });
    ASSERT_FALSE(ask(paths.last(), &m_heldStore).isNull());
    const auto answeredAtOnce = [&](const QString& path) {
        bool immediate = false;
        m_heldStore.thumbnail(path, [&](const QImage&) { immediate = true; });
        return immediate;
    };
    // The 257th image emptied the table first; it alone is held now.
    EXPECT_TRUE(answeredAtOnce(paths.last()));
    EXPECT_FALSE(answeredAtOnce(paths.first()));
}

// Deleting the store (the application's teardown at quit) never waits for a render: one held
// by a disk that stopped answering would hold up quitting. The render ends later on its own
// and answers nobody.
TEST_F(VideoThumbnailSharing, DeletingTheStoreNeverWaitsForARender)
{
    // Held by a pointer so that the test can delete the store in the middle of a render; the
    // fixture's renderer is shared and outlives it.
    auto store = std::make_unique<VideoThumbnailStore>(m_dir.file(QStringLiteral("left-thumbs")), nullptr,
                                                       HeldRenderer::renderer(m_held));
    store->thumbnail(video(QStringLiteral("a.mp4")), [](const QImage&) { ADD_FAILURE() << "a deleted store answered"; });
    spinUntil([&] { return m_held->callCount() == 1; });

    // Should the deletion wait after all, the render is let go of after a bound far above what
    // deleting needs, and the test fails instead of hanging.
    std::atomic<bool> released{false};
    // The bound is 600 steps of 100 ms, about a minute. The thread also opens the renderer when
    // told to stop early, so the render ends either way.
    std::thread guard([&] {
        for (int i = 0; i < 600 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_held->release();
    });
    store.reset();
    // Has to be read before the flag below is set, because the guard then lets the render go. Had
    // the deletion waited, the guard would have released it already and the count would be 0.
    const bool renderStillHeld = m_held->runningCount() == 1;
    released = true;
    guard.join();
    EXPECT_TRUE(renderStillHeld) << "deleting the store waited for its render";
    spinUntil([&] { return m_held->runningCount() == 0; });
    // Runs events that the finished render may have queued, so a late answer would still reach the
    // failing callback within this test.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST(RenderGate, ThreeAtOnceFirstComeFirstServed)
{
    RenderGate gate;
    QList<int> started;
    for (int i = 0; i < 5; ++i)
        gate.acquire([&started, i] { started << i; });
    // The first three start inside acquire, in the order of the calls; 3 and 4 are queued.
    EXPECT_EQ(started, (QList<int>{0, 1, 2}));
    EXPECT_EQ(gate.waiting(), 2);
    gate.release();
    EXPECT_EQ(started, (QList<int>{0, 1, 2, 3}));
    // A release hands its slot to the next in line, so the number stays at 3 while someone waits.
    // Of the two releases below, the first starts 4 and the second finds the queue empty, which
    // leaves 2 active.
    EXPECT_EQ(gate.active(), 3);
    gate.release();
    gate.release();
    EXPECT_EQ(started, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(gate.active(), 2);
}

TEST(RenderGate, EveryTwentyFifthReleaseTrims)
{
    RenderGate gate;
    QList<int> trims;
    for (int i = 1; i <= 50; ++i) {
        gate.acquire([] {});
        // The return value tells the caller that a trim is due; it is true on the 25th and the
        // 50th release and false between them.
        if (gate.release())
            trims << i;
    }
    EXPECT_EQ(trims, (QList<int>{25, 50}));
}

TEST(ThumbnailEviction, PlansOldestFirst)
{
    using thumbnail_eviction::Entry;
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    QList<Entry> many;
    // Later entries are older: f0 is dated 500 seconds after the base and f500 at the base itself.
    // All 501 come to 513,024 bytes, far under the byte limit, so the count limit alone removes
    // one file.
    for (int i = 0; i < 501; ++i)
        many.append({QStringLiteral("f%1.jpg").arg(i), 1024, base.addSecs(500 - i)});
    EXPECT_EQ(thumbnail_eviction::plan(many, 500, 209'715'200), QStringList({QStringLiteral("f500.jpg")}));

    // Here the bytes decide: three times 104,857,600 is over the limit, and without the oldest the
    // rest equals 209,715,200 exactly, which is allowed. The list is out of order, so the plan
    // can't rely on its input being sorted.
    const QList<Entry> big{{QStringLiteral("new"), 104'857'600, base.addSecs(2)},
                           {QStringLiteral("old"), 104'857'600, base},
                           {QStringLiteral("mid"), 104'857'600, base.addSecs(1)}};
    EXPECT_EQ(thumbnail_eviction::plan(big, 500, 209'715'200), QStringList({QStringLiteral("old")}));

    // A date extremely far in the past must still sort as the oldest and not upset the comparison.
    const QList<Entry> undated{{QStringLiteral("a"), 10, base},
                               {QStringLiteral("b"), 10, QDateTime::fromMSecsSinceEpoch(LLONG_MIN / 2, Qt::UTC)}};
    EXPECT_EQ(thumbnail_eviction::plan(undated, 1, 1'000), QStringList({QStringLiteral("b")}));
    EXPECT_TRUE(thumbnail_eviction::plan({}, 0, 0).isEmpty());
}

TEST(ThumbnailEviction, PrunesAFolder)
{
    test::TempDir dir;
    for (int i = 0; i < 4; ++i) {
        const QString path = dir.write(QStringLiteral("%1.jpg").arg(i), QByteArray(100, 'x'));
        // Qt sets a file's time only while the file is open. Each file is dated a second after the
        // one before, so 0.jpg is the oldest.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(1'700'000'000 + i), QFileDevice::FileModificationTime));
    }
    // Written last and with the present time, so it is the newest. If it counted towards the limit
    // of two, 2.jpg would have to go as well.
    dir.write(QStringLiteral(".hidden"), QByteArray(100, 'x'));
    thumbnail_eviction::prune(dir.path(), 2, 1'000'000);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, QStringList({QStringLiteral(".hidden"), QStringLiteral("2.jpg"), QStringLiteral("3.jpg")}));
}

} // namespace
} // namespace varnel
