/*
 * Checks how the filmstrip samples frames from a clip, cancels runs and publishes results. A load
 * opens a source, waits for the clip's length, asks for frames one after another and publishes the
 * whole list with a single signal; a change of window first waits for a pause. Most tests swap in
 * sources and delays that act when told to, so a run can be halted between two answers. The last
 * test decodes a real clip.
 */
#include "editor/EditorFilmstrip.h"

#include "support/TempDir.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>

using namespace varnel;

namespace {

// Frame sources whose answers wait until the test settles them. Answers are delivered even to
// sources that were destroyed meanwhile, so the filmstrip's own guards against stale runs are
// what the tests exercise.
struct FakeFrames {
    struct Request {
        QString path;
        double time = 0;
        double tolerance = 0;
    };
    // A path without an entry gives an empty length, the same answer as a file that can't be read.
    QHash<QString, std::optional<double>> durations;
    QSet<int> failingIndexes; // per run, counted from 0
    std::vector<QString> opened;
    std::vector<Request> requests;
    std::deque<std::function<void()>> pending;
    // Goes up when a source is deleted, which shows when the filmstrip let go of a run.
    int destroyed = 0;

    struct Source final : EditorFrameSource {
        FakeFrames& fake;
        QString path;
        int asked = 0;
        explicit Source(FakeFrames& owner) : fake(owner) {}
        ~Source() override { ++fake.destroyed; }
        void open(const QString& file, DurationDone done) override
        {
            path = file;
            fake.opened.push_back(file);
            // The length is looked up now, and callback and length are copied into the answer, so
            // it can still be delivered after the source is gone.
            fake.pending.push_back([this, duration = fake.durations.value(file), done] { done(duration); });
        }
        void frameAt(double seconds, double tolerance, FrameDone done) override
        {
            fake.requests.push_back({path, seconds, tolerance});
            QImage frame;
            // A failing frame answers with a null image and still counts in `asked`, so the
            // indexes after it don't shift.
            if (!fake.failingIndexes.contains(asked)) {
                frame = QImage(16, 9, QImage::Format_RGB32);
                // Stores the requested time inside the image, where frameTimes reads it back. With
                // 17 significant digits the double survives the trip through text unchanged.
                frame.setText(QStringLiteral("time"), QString::number(seconds, 'g', 17));
            }
            ++asked;
            fake.pending.push_back([frame, done] { done(frame); });
        }
    };

    // Answers in order until nothing waits; answers may ask for more.
    void settle()
    {
        while (!pending.empty()) {
            // Takes the answer off the queue before running it, because it may append the next
            // request.
            auto answer = std::move(pending.front());
            pending.pop_front();
            answer();
        }
    }
    // Hands out one waiting answer.
    void answerOne()
    {
        // Needs at least one waiting answer; front on an empty deque is undefined.
        auto answer = std::move(pending.front());
        pending.pop_front();
        answer();
    }
};

// Delays that fire only when the test says so.
struct FakeDelays {
    struct Delay {
        int ms = 0;
        std::function<void()> fire;
        // Held weakly, so it expires when the filmstrip drops its handle. That is how a cancelled
        // delay is told from a live one.
        std::weak_ptr<void> handle;
    };
    std::vector<Delay> started;

    int live() const
    {
        return int(std::count_if(started.begin(), started.end(), [](const Delay& d) { return !d.handle.expired(); }));
    }
    void fireLive()
    {
        // Walks over a copy, since a firing delay may start another and grow the vector.
        for (const Delay& delay : std::vector<Delay>(started)) {
            if (!delay.handle.expired())
                delay.fire();
        }
    }
};

struct Strip {
    // Both fakes come before the strip, so they are destroyed after it: a source deleted along
    // with the strip still updates `destroyed`.
    FakeFrames frames;
    FakeDelays delays;
    // Lambdas reach the fakes through a stable address, so the helper owns them.
    std::unique_ptr<EditorFilmstrip> strip;

    Strip()
    {
        EditorFilmstrip::Services services;
        services.openSource = [this] { return std::make_unique<FakeFrames::Source>(frames); };
        services.startDelay = [this](int ms, std::function<void()> fire) {
            // The record keeps a weak reference, so the returned pointer is the one thing that
            // holds the delay alive.
            auto handle = std::make_shared<int>(0);
            delays.started.push_back({ms, std::move(fire), handle});
            return std::shared_ptr<void>(handle);
        };
        strip = std::make_unique<EditorFilmstrip>(std::move(services));
    }
};

QList<double> frameTimes(const QList<QImage>& frames)
{
    QList<double> times;
    for (const QImage& frame : frames)
        times << frame.text(QStringLiteral("time")).toDouble();
    return times;
}

} // namespace

// Frame i is taken at (i + 0.5) * length / 12. For 10 s that runs from about 0.417 to 9.583, for
// 7200 s from 300 to 6900; the number of requests is the same.
TEST(EditorFilmstripTest, LoadSamplesTheMiddleOfEachTwelfthWithOneSecondTolerance)
{
    for (const double length : {10.0, 7200.0}) { // a 2-hour clip asks no more frames
        Strip s;
        s.frames.durations["/v/a.mp4"] = length;
        QSignalSpy published(s.strip.get(), &EditorFilmstrip::changed);
        s.strip->load(QString("/v/a.mp4"), true, 12);
        EXPECT_EQ(s.strip->loaded(), QString("/v/a.mp4"));
        s.frames.settle();

        ASSERT_EQ(s.frames.requests.size(), 12u) << length;
        for (int i = 0; i < 12; ++i) {
            EXPECT_NEAR(s.frames.requests[size_t(i)].time, (i + 0.5) * length / 12, 1e-9);
            EXPECT_EQ(s.frames.requests[size_t(i)].tolerance, 1.0);
        }
        EXPECT_EQ(s.strip->frames().size(), 12);
        EXPECT_EQ(published.count(), 1); // one list, published once
        EXPECT_EQ(s.frames.opened.size(), 1u);
        EXPECT_FALSE(s.strip->isBusy());
    }
}

// Loading the same file in the middle of a run must not start over: one open and 12 requests in
// all. Loading it without a picture clears both the frames and the loaded name, which is why a
// later load can open the file again.
TEST(EditorFilmstripTest, SameFileKeepsItsRunAndNoPictureClears)
{
    Strip s;
    s.frames.durations["/v/a.mp4"] = 10;
    s.strip->load(QString("/v/a.mp4"), true, 12);
    s.frames.answerOne(); // the length
    s.frames.answerOne(); // the first frame
    s.strip->load(QString("/v/a.mp4"), true, 12);
    s.frames.settle();
    EXPECT_EQ(s.frames.opened.size(), 1u);
    EXPECT_EQ(s.frames.requests.size(), 12u);
    EXPECT_EQ(s.strip->frames().size(), 12);

    s.strip->load(QString("/v/a.mp4"), false, 12);
    EXPECT_TRUE(s.strip->frames().isEmpty());
    EXPECT_EQ(s.strip->loaded(), std::nullopt);

    // Nothing loaded and no file asked for: nothing happens.
    s.strip->load(std::nullopt, true, 12);
    EXPECT_EQ(s.frames.opened.size(), 1u);
    // The picture size arriving later: the same file with a picture now starts a run.
    s.strip->load(QString("/v/a.mp4"), true, 12);
    EXPECT_EQ(s.frames.opened.size(), 2u);
}

// Three answers give a's length and two frames, so a third request is waiting when b is loaded.
// Its answer still arrives, but must neither add a frame nor ask for a fourth.
TEST(EditorFilmstripTest, ANewFileCancelsTheRunningOneAndItsLateAnswersAreDropped)
{
    Strip s;
    s.frames.durations["/v/a.mp4"] = 10;
    s.frames.durations["/v/b.mp4"] = 20;
    s.strip->load(QString("/v/a.mp4"), true, 12);
    s.frames.answerOne();
    s.frames.answerOne();
    s.frames.answerOne(); // a's run is 2 frames in, asking for its third
    QSignalSpy published(s.strip.get(), &EditorFilmstrip::changed);

    s.strip->load(QString("/v/b.mp4"), true, 12);
    EXPECT_EQ(s.frames.destroyed, 1); // a's source let go
    EXPECT_EQ(s.strip->loaded(), QString("/v/b.mp4"));
    s.frames.settle(); // includes a's late third frame

    long fromA = std::count_if(s.frames.requests.begin(), s.frames.requests.end(),
                               [](const auto& r) { return r.path == "/v/a.mp4"; });
    EXPECT_EQ(fromA, 3);
    ASSERT_EQ(s.strip->frames().size(), 12);
    // b's first frame lies at 0.5 * 20 / 12, about 0.833 s; one from a would be at about 0.417 s.
    EXPECT_NEAR(frameTimes(s.strip->frames()).front(), 0.5 * 20 / 12, 1e-9);
    EXPECT_EQ(published.count(), 1); // b's frames; a's run never published
}

// With 12 s each step is one second, so index 2 is the frame at 2.5 s. Its failure leaves 11
// frames, with 3.5 following 1.5.
TEST(EditorFilmstripTest, AFailingFrameIsLeftOutAndTheRestStayInOrder)
{
    Strip s;
    s.frames.durations["/v/a.mp4"] = 12;
    s.frames.failingIndexes = {2};
    s.strip->load(QString("/v/a.mp4"), true, 12);
    s.frames.settle();
    const QList<double> times = frameTimes(s.strip->frames());
    ASSERT_EQ(times.size(), 11);
    EXPECT_EQ(times[0], 0.5);
    EXPECT_EQ(times[1], 1.5);
    EXPECT_EQ(times[2], 3.5);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

// A missing length and a length of 0 both end the run before a frame is asked for. The file still
// counts as loaded.
TEST(EditorFilmstripTest, UnreadableOrEmptyLengthPublishesNothing)
{
    for (const std::optional<double> length : {std::optional<double>(), std::optional<double>(0.0)}) {
        Strip s;
        s.frames.durations["/v/a.mp4"] = length;
        QSignalSpy published(s.strip.get(), &EditorFilmstrip::changed);
        s.strip->load(QString("/v/a.mp4"), true, 12);
        s.frames.settle();
        EXPECT_TRUE(s.frames.requests.empty());
        EXPECT_EQ(published.count(), 0);
        EXPECT_EQ(s.strip->loaded(), QString("/v/a.mp4"));
    }
}

TEST(EditorFilmstripTest, WindowedRefreshWaitsForThePauseAndSamplesTheWindowTightly)
{
    Strip s;
    s.frames.durations["/v/a.mp4"] = 100;
    s.strip->load(QString("/v/a.mp4"), true, 12);
    s.frames.settle();
    const QList<QImage> before = s.strip->frames();

    // Each move replaces the delay before it, so one of the 51 is still live at the end. The
    // window itself is reported at once, without waiting for the pause.
    for (int step = 0; step < 50; ++step)
        s.strip->refreshWindow(EditorFilmstrip::Window{20 - step * 0.1, 30 - step * 0.1}, 12);
    s.strip->refreshWindow(EditorFilmstrip::Window{20, 30}, 12);
    EXPECT_EQ(s.frames.requests.size(), 12u); // nothing asked while the user still moves
    EXPECT_EQ(s.delays.live(), 1);
    EXPECT_EQ(s.delays.started.back().ms, 250);
    EXPECT_EQ(s.strip->window(), (EditorFilmstrip::Window{20, 30}));

    s.delays.fireLive();
    // Two answers in, the new run is unfinished and the strip must still hold its earlier frames.
    s.frames.answerOne();
    s.frames.answerOne();
    EXPECT_EQ(s.strip->frames().size(), before.size()); // old frames stay until the run ends
    s.frames.settle();
    ASSERT_EQ(s.frames.requests.size(), 24u);
    for (int i = 0; i < 12; ++i) {
        // The first 12 requests belong to the full load, so the window's start at index 12. They
        // run from about 20.417 to 29.583 s, with a tolerance of 0.1 in place of 1.0.
        EXPECT_NEAR(s.frames.requests[size_t(12 + i)].time, 20 + (i + 0.5) * 10 / 12, 1e-9);
        EXPECT_EQ(s.frames.requests[size_t(12 + i)].tolerance, 0.1);
    }
    // A new load drops the window.
    s.strip->load(QString("/v/b.mp4"), true, 12);
    EXPECT_EQ(s.strip->window(), std::nullopt);
}

// Without a loaded file there is nothing to sample, so neither a delay is started nor the window
// kept.
TEST(EditorFilmstripTest, RefreshWithoutALoadedFileDoesNothing)
{
    Strip s;
    s.strip->refreshWindow(EditorFilmstrip::Window{1, 2}, 12);
    EXPECT_TRUE(s.delays.started.empty());
    EXPECT_EQ(s.strip->window(), std::nullopt);
}

TEST(EditorFilmstripTest, RealFramesOfAGeneratedClip)
{
    test::TempDir dir;
    const QString clip = dir.file(QStringLiteral("clip.mp4"));
    // Needs ffmpeg on the search path; execute returns a negative number when the program can't be
    // started, which fails here too.
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {"-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                 "testsrc2=size=640x360:rate=10:duration=6", "-c:v", "mpeg4", "-g", "20", clip}),
              0);
    EditorFilmstrip strip;
    QSignalSpy published(&strip, &EditorFilmstrip::changed);
    strip.load(clip, true, 12);
    // Runs the event loop until the frames are published, for at most 60 s.
    ASSERT_TRUE(published.wait(60000));
    ASSERT_EQ(strip.frames().size(), 12);
    for (const QImage& frame : strip.frames()) {
        // Frames are scaled down to fit 220 px: 640x360 becomes 220 wide and about 124 high.
        EXPECT_EQ(frame.width(), 220);
        EXPECT_LE(frame.height(), 220);
    }
}
