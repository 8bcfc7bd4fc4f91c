/*
 * Drives the timeline widget, model, preview and filmstrip together, with a test player, fake file
 * facts and fake frames in place of media. Mouse helpers send events to the timeline's area; the
 * tests then read the outcome from the model's trim, cuts and zoom, the preview's elapsed time and
 * the player's recorded seeks. Filmstrip delays run only when a test fires them. A clip's length
 * has to be registered before its file is added, because the fake services look it up by path.
 */
#include "editor/EditorFilmstrip.h"
#include "editor/EditorModel.h"
#include "editor/EditorPreview.h"
#include "editor/EditorTimeline.h"
#include "platform/media/TestPlayer.h"

#include <QLabel>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// The area is 624 px wide: 600 px of strip between the 12 px margins.
constexpr int kAreaWidth = 624;
// Default height for the pointer helpers, 43 px. The trim tests pass 30 instead when they press
// the handles.
constexpr int kStripY = 18 + 2 + 23;

// A model over one clip of the given length, a preview on a TestPlayer, a filmstrip on fake
// sources and delays, and the timeline over them.
struct Timeline {
    // Clip length by path, read by both the model's facts and the frame source. An unregistered
    // path reads as 0.
    QHash<QString, double> lengths;
    int frameRequests = 0;
    // Holds only weak references, so a delay counts as cancelled once whoever started it drops the
    // handle. Entries stay in the list after firing.
    std::vector<std::pair<std::weak_ptr<void>, std::function<void()>>> delays;

    // The timeline is built from references to the other three, so it is declared last and
    // destroyed first. The service lambdas capture this, so the fixture must stay where it was
    // built.
    std::unique_ptr<EditorModel> model;
    std::unique_ptr<EditorPreview> preview;
    std::unique_ptr<EditorFilmstrip> strip;
    std::unique_ptr<EditorTimeline> timeline;

    explicit Timeline(double length, const QString& file = QStringLiteral("/v/a.mp4"))
    {
        lengths[file] = length;
        EditorModel::Services services;
        services.fileSize = [](const QString&, auto done) { done(std::int64_t(1000)); };
        services.mediaFacts = [this](const QString& path, EditorModel::Services::FactsDone done) {
            done(lengths.value(path), PictureSize{1280, 720});
        };
        services.tagDuration = [](const QString&, EditorModel::Services::DurationDone done) { done(std::nullopt); };
        services.probeSource = [](const QString&, EditorModel::Services::SourceDone done) { done(std::nullopt); };
        services.readKeyframes = [](const QString&, EditorModel::Services::KeyframesDone) {}; // never known
        services.listFolders = [](const QStringList&, EditorModel::Services::FilesDone) {};
        model = std::make_unique<EditorModel>(std::move(services));

        EditorPreview::Services previewServices = EditorPreview::Services::system();
        previewServices.makePlayer = [] { return std::make_unique<media::TestPlayer>(); };
        preview = std::make_unique<EditorPreview>(std::move(previewServices));

        EditorFilmstrip::Services stripServices;
        stripServices.openSource = [this] { return std::make_unique<CountingSource>(*this); };
        // Only the returned pointer keeps the handle alive once this returns, so the list sees it
        // expire when the caller lets go. The requested interval is ignored.
        stripServices.startDelay = [this](int, std::function<void()> fire) {
            auto handle = std::make_shared<int>(0);
            delays.push_back({handle, std::move(fire)});
            return std::shared_ptr<void>(handle);
        };
        strip = std::make_unique<EditorFilmstrip>(std::move(stripServices));

        timeline = std::make_unique<EditorTimeline>(*model, *preview, *strip, EditorTimeline::Sizes{});
        // Gives the 600 px strip that xOf counts on. Showing the widget matters too, as
        // isVisible() on a child is false while its window is hidden.
        timeline->setFixedWidth(kAreaWidth);
        timeline->show();
        model->addFiles({file});
        preview->load(file, length);
    }

    // Answers at once (still after the call returns, through the queue below).
    struct CountingSource final : EditorFrameSource {
        Timeline& owner;
        explicit CountingSource(Timeline& t) : owner(t) {}
        void open(const QString& path, DurationDone done) override { done(owner.lengths.value(path)); }
        void frameAt(double, double, FrameDone done) override
        {
            ++owner.frameRequests;
            QImage frame(16, 9, QImage::Format_RGB32);
            frame.fill(Qt::black);
            done(frame);
        }
    };

    int liveDelays() const
    {
        return int(std::count_if(delays.begin(), delays.end(), [](const auto& d) { return !d.first.expired(); }));
    }
    void fireDelays()
    {
        // Walks a copy, because a callback may start another delay and grow the list mid-loop.
        // Expiry is checked just before each call, so a delay cancelled by an earlier callback is
        // skipped.
        for (const auto& [handle, fire] : decltype(delays)(delays)) {
            if (!handle.expired())
                fire();
        }
    }

    media::TestPlayer& player() { return static_cast<media::TestPlayer&>(preview->player()); }
    QWidget* area() { return timeline->findChild<QWidget*>(QStringLiteral("editor-timeline-area")); }
    // Returns -1 when nothing was sought, which no time inside a clip can equal.
    double lastSeek() { return player().seeks().empty() ? -1 : player().seeks().back(); }
    // The x of a time on the whole-file strip.
    double xOf(double seconds) { return 12 + seconds / model->currentInfo().duration * 600; }

    // Presses land on whole pixels. On a 60 s clip one pixel is 0.1 s, so rounding shifts the time
    // by up to 0.05 s, the tolerance the scrubbing test allows.
    void press(double x, int y = kStripY) { QTest::mousePress(area(), Qt::LeftButton, {}, QPoint(int(std::lround(x)), y)); }
    void moveTo(double x, int y = kStripY)
    {
        // QTest's move carries no button; send the event a drag makes.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), area()->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area(), &move);
    }
    void release(double x, int y = kStripY) { QTest::mouseRelease(area(), Qt::LeftButton, {}, QPoint(int(std::lround(x)), y)); }
};

} // namespace

TEST(EditorTimelineTest, ScrubbingFollowsThePointerWithinTheClip)
{
    Timeline t(60);
    ASSERT_EQ(t.model->mode(), EditorMode::Video);
    t.press(t.xOf(10));
    EXPECT_NEAR(t.preview->elapsed(), 10, 0.05);
    EXPECT_NEAR(t.lastSeek(), 10, 0.05);
    // 704 px is past the strip's right end at 612, so the time stops at the clip's 60 s; -50 stops
    // at 0 in the same way.
    t.moveTo(kAreaWidth + 80);
    EXPECT_EQ(t.preview->elapsed(), 60);
    EXPECT_EQ(t.lastSeek(), 60);
    t.moveTo(-50);
    EXPECT_EQ(t.preview->elapsed(), 0);
    EXPECT_EQ(t.lastSeek(), 0);
    t.release(-50);
}

TEST(EditorTimelineTest, TrimHandlesKeepHalfASecondAndSeekToTheMovedBound)
{
    Timeline t(60);
    t.model->setMode(EditorMode::Trim);
    t.model->setTrim(std::pair{10.0, 50.0});
    // The start handle sits left of the start's x.
    t.press(t.xOf(10) - 6, 30);
    // The pointer asks for 55 s, past the end bound, so the start stops at 50 - 0.5 = 49.5. The
    // seek goes to that bound, not to the pointer's time.
    t.moveTo(t.xOf(55), 30);
    t.release(t.xOf(55), 30);
    EXPECT_EQ(t.model->trim(), (std::pair{49.5, 50.0}));
    EXPECT_EQ(t.lastSeek(), 49.5);
    EXPECT_EQ(t.preview->elapsed(), 49.5);

    t.model->setTrim(std::pair{10.0, 50.0});
    t.press(t.xOf(50) + 6, 30);
    // The mirror case: 5 s is before the start, so the end stops at 10 + 0.5 = 10.5.
    t.moveTo(t.xOf(5), 30);
    t.release(t.xOf(5), 30);
    EXPECT_EQ(t.model->trim(), (std::pair{10.0, 10.5}));
    EXPECT_EQ(t.lastSeek(), 10.5);
}

TEST(EditorTimelineTest, TrimHandlesOnAClipUnderHalfASecondKeepTheRangeOrderedInsideIt)
{
    Timeline t(0.3);
    t.model->setMode(EditorMode::Trim);
    struct Drag {
        bool start;
        double toX;
    };
    // The half-second gap can't fit in 0.3 s: limiting the start to end - 0.5 would give -0.2, and
    // the end to start + 0.5 would give 0.5. Both handles are dragged past the strip and partway
    // into it.
    for (const Drag drag : {Drag{true, kAreaWidth + 40.0}, Drag{false, -40}, Drag{true, 300}, Drag{false, 100}}) {
        t.model->setTrim(std::pair{0.0, 0.3});
        // The range covers the whole clip, so its bounds lie at 12 and 612, and each handle is
        // grabbed 6 px outside its bound.
        const double from = drag.start ? 12 - 6 : 12 + 600 + 6;
        t.press(from, 30);
        t.moveTo(drag.toX, 30);
        t.release(drag.toX, 30);
        ASSERT_TRUE(t.model->trim());
        const auto [low, high] = *t.model->trim();
        EXPECT_LE(0.0, low);
        EXPECT_LE(low, high);
        EXPECT_LE(high, 0.3);
    }
}

TEST(EditorTimelineTest, SplitModeClicksAddPointsAndDragsNeverScrub)
{
    Timeline t(60);
    t.model->setMode(EditorMode::Split);
    const auto seeksBefore = t.player().seeks().size();
    // 2 px of movement is a click.
    t.press(t.xOf(20));
    t.moveTo(t.xOf(20) + 2);
    EXPECT_EQ(t.player().seeks().size(), seeksBefore); // no scrubbing in Split mode
    t.release(t.xOf(20) + 2);
    ASSERT_EQ(t.model->cuts().size(), 1);
    // xOf(20) is 212, so the release at 214 gives 202 / 600 * 60 = 20.2: the point goes where the
    // button is released, not where it was pressed.
    EXPECT_NEAR(t.model->cuts()[0], 20.2, 1e-9);
    EXPECT_NEAR(t.lastSeek(), t.model->lastAddedCut(), 1e-9);

    // 4 px is a drag, which adds nothing.
    t.press(t.xOf(40));
    t.moveTo(t.xOf(40) + 4);
    t.release(t.xOf(40) + 4);
    EXPECT_EQ(t.model->cuts().size(), 1);

    // A refused point shows the model's notice under the strip.
    t.press(13);
    // 13 px is 1 px into the strip, or 0.1 s, closer to the clip's start than the half second a
    // point needs.
    t.release(13);
    EXPECT_EQ(t.model->cuts().size(), 1);
    auto* notice = t.timeline->findChild<QLabel*>(QStringLiteral("editor-timeline-notice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Choose a time at least half a second inside the clip."));

    // The grip of the point moves it.
    t.press(t.xOf(20.2));
    t.moveTo(t.xOf(35));
    t.release(t.xOf(35));
    // Still one point: the press grabbed the existing one instead of adding another.
    ASSERT_EQ(t.model->cuts().size(), 1);
    EXPECT_NEAR(t.model->cuts()[0], 35, 0.05);
    EXPECT_NEAR(t.lastSeek(), t.model->cuts()[0], 1 / 600.0);
}

TEST(EditorTimelineTest, ZoomedSplitViewShowsMarkersAndPlayheadNearItsEnds)
{
    Timeline t(100);
    t.model->setMode(EditorMode::Split);
    // Zoom 10 leaves 100 / 10 = 10 s visible, centred on the second argument, 25.
    t.model->setZoom(10, 25); // shows 20 … 30
    ASSERT_EQ(t.timeline->visibleStart(), 20);
    ASSERT_EQ(t.timeline->visibleSpan(), 10);
    const EditorTimelineGeometry shape = t.timeline->geometry(kAreaWidth);
    EXPECT_TRUE(shape.showsMarker(30.2));
    EXPECT_EQ(shape.xOf(30.2), 12 + 600); // clamped to the right end
    EXPECT_FALSE(shape.showsMarker(31));
    EXPECT_TRUE(shape.showsPlayhead(30.05));
    EXPECT_FALSE(shape.showsPlayhead(30.2));
    // A marker at the start of the shown stretch keeps its bubble inside the area.
    EXPECT_EQ(shape.bubbleCentre(shape.xOf(20)), 34);

    // Outside Split mode the whole file shows, whatever the zoom.
    t.model->setMode(EditorMode::Trim);
    EXPECT_EQ(t.timeline->visibleStart(), 0);
    EXPECT_EQ(t.timeline->visibleSpan(), 100);
}

TEST(EditorTimelineTest, PausingAnArmedPartMovesItsSplitPoint)
{
    Timeline t(60);
    t.model->setMode(EditorMode::Split);
    ASSERT_TRUE(t.model->addSplit(30));
    ASSERT_TRUE(t.model->addSplit(50));
    t.player().setDuration(60);

    // No armed part: a pause changes nothing.
    t.player().play();
    t.player().advance(5);
    t.player().pause();
    EXPECT_EQ(t.model->cuts(), (QList<double>{30, 50}));

    // Part 1 ends at the second point, cuts()[1]. Pausing at 40 + 2.3 s moves that point from 50
    // to 42.3 and disarms the part.
    t.model->setArmedPart(1); // the part 30 … 50
    t.player().seek(40);
    t.player().play();
    t.player().advance(2.3);
    t.player().pause();
    ASSERT_EQ(t.model->cuts().size(), 2);
    EXPECT_NEAR(t.model->cuts()[1], 42.3, 1e-9);
    EXPECT_EQ(t.model->armedPart(), std::nullopt);
    EXPECT_NEAR(t.lastSeek(), 42.3, 1 / 600.0);
    EXPECT_NEAR(t.preview->elapsed(), 42.3, 1e-9);
}

TEST(EditorTimelineTest, TheEndOfTheStreamDisarmsWithoutMovingThePoint)
{
    Timeline t(60);
    t.model->setMode(EditorMode::Split);
    ASSERT_TRUE(t.model->addSplit(30));
    t.player().setDuration(60);
    t.model->setArmedPart(1); // the last part, 30 … end
    t.player().seek(55);
    t.player().play();
    // 55 + 10 runs past 60, so playback stops by reaching the end rather than by a pause. The last
    // part has no point at its end to move.
    t.player().advance(10); // plays out
    EXPECT_EQ(t.model->cuts(), (QList<double>{30}));
    EXPECT_EQ(t.model->armedPart(), std::nullopt);

    // The same with the first part armed: its point must not jump to the end either.
    t.model->setArmedPart(0);
    // Part 0 ends at the point at 30, so treating the end of the stream as a pause would drag that
    // point to 60.
    t.player().seek(55);
    t.player().play();
    t.player().advance(10);
    EXPECT_EQ(t.model->cuts(), (QList<double>{30}));
    EXPECT_EQ(t.model->armedPart(), std::nullopt);
}

TEST(EditorTimelineTest, ZoomSliderIsLogarithmicAndDragsRefreshTheFilmstripOnce)
{
    Timeline t(800);
    t.model->setMode(EditorMode::Split);
    t.strip->load(QString("/v/a.mp4"), true, 12);
    EXPECT_EQ(t.frameRequests, 12);

    auto* zoom = t.timeline->findChild<QSlider*>(QStringLiteral("editor-zoom-slider"));
    auto* label = t.timeline->findChild<QLabel*>(QStringLiteral("editor-zoom-label"));
    auto* position = t.timeline->findChild<QSlider*>(QStringLiteral("editor-position-slider"));
    ASSERT_TRUE(zoom && label && position);
    EXPECT_TRUE(zoom->isEnabled());
    EXPECT_EQ(label->text(), QStringLiteral("Whole file"));
    EXPECT_FALSE(position->isVisible());

    for (int step = 1; step <= 50; ++step)
        zoom->setValue(step * 10); // a drag from the left end to the middle
    // Fifty steps of 10 end at 500, half the slider's travel, and 400^0.5 = 20. The 800 s clip
    // then shows 800 / 20 = 40 s.
    EXPECT_NEAR(t.model->zoom(), 20, 1e-6); // the middle is the square root of 400
    EXPECT_EQ(label->text(), QStringLiteral("20× · 0:40.0 wide"));
    EXPECT_TRUE(position->isVisible());
    EXPECT_EQ(t.frameRequests, 12); // nothing while the slider moves
    // Fifty moves leave a single live delay. Firing it requests 12 frames for the new window,
    // taking the count from 12 to 24.
    EXPECT_EQ(t.liveDelays(), 1);
    t.fireDelays();
    EXPECT_EQ(t.frameRequests, 24);
    ASSERT_TRUE(t.strip->window());
    EXPECT_NEAR(t.strip->window()->second - t.strip->window()->first, 40, 1e-6);
}

TEST(EditorTimelineTest, PanningStopsAtTheEndOfTheClip)
{
    Timeline t(100);
    t.model->setMode(EditorMode::Split);
    t.model->setZoom(4, 0);
    auto* position = t.timeline->findChild<QSlider*>(QStringLiteral("editor-position-slider"));
    ASSERT_TRUE(position && position->isVisible());
    // A zoom of 4 shows 25 s, so the furthest start is 100 - 25 = 75, where the stretch ends
    // exactly with the clip.
    position->setValue(position->maximum());
    EXPECT_EQ(t.model->viewStart(), 75);
    EXPECT_EQ(t.timeline->visibleStart(), 75);
}

TEST(EditorTimelineTest, AShortClipCannotZoomAndANewFileResetsTheZoom)
{
    Timeline t(2);
    t.model->setMode(EditorMode::Split);
    auto* row = t.timeline->findChild<QWidget*>(QStringLiteral("editor-zoom-row"));
    auto* label = t.timeline->findChild<QLabel*>(QStringLiteral("editor-zoom-label"));
    ASSERT_TRUE(row && label);
    EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(label->text(), QStringLiteral("Whole file"));

    // Must come before addFiles, or the model would be told a length of 0.
    t.lengths["/v/b.mp4"] = 100;
    t.model->addFiles({QStringLiteral("/v/b.mp4")});
    t.model->select(QStringLiteral("/v/b.mp4"));
    // Moves the zoom and view away from their defaults; otherwise the checks after switching back
    // would pass without a reset.
    t.model->setZoom(4, 50);
    t.model->setArmedPart(0);
    t.model->select(QStringLiteral("/v/a.mp4"));
    EXPECT_EQ(t.model->zoom(), 1);
    EXPECT_EQ(t.model->viewStart(), 0);
    EXPECT_EQ(t.model->armedPart(), std::nullopt);
}

TEST(EditorTimelineTest, NoFileDisablesTheArea)
{
    Timeline t(60);
    t.model->clear();
    EXPECT_FALSE(t.area()->isEnabled());
    t.model->setMode(EditorMode::Trim);
    // With no file there is no range to describe, even in Trim mode.
    EXPECT_EQ(t.area()->accessibleDescription(), QString());
}

TEST(EditorTimelineTest, PaintsFramesMarkersAndAPlayheadColouredByMode)
{
    Timeline t(60);
    // Twelve frames over 60 s take 5 s, or 50 px, each, which puts the middle of the first at 2.5
    // s, 37 px.
    t.strip->load(QString("/v/a.mp4"), true, 12);
    t.model->setMode(EditorMode::Split);
    ASSERT_TRUE(t.model->addSplit(20));
    t.preview->setElapsed(40);
    const auto pixelAt = [&](double x, int y) {
        // Renders the widget into an image at once, without waiting for a paint event. The indexes
        // are image pixels, which match widget coordinates at a device pixel ratio of 1.
        return t.area()->grab().toImage().pixelColor(int(std::lround(x)), y);
    };
    EXPECT_EQ(pixelAt(t.xOf(40), 40), QColor(Qt::yellow));
    EXPECT_EQ(pixelAt(t.xOf(20), 40), QColor(Qt::white)); // the split line
    t.model->setMode(EditorMode::Video);
    // The same column as the yellow sample, with the elapsed time unchanged, so the colour follows
    // the mode.
    EXPECT_EQ(pixelAt(t.xOf(40), 40), QColor(Qt::white));
    // The frames (black fakes) fill the strip away from the playhead.
    EXPECT_EQ(pixelAt(t.xOf(2.5), 40), QColor(Qt::black)); // the middle of the first frame
}
