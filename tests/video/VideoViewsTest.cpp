#include "SessionFixture.h"

#include "video/HoverRevealedControls.h"
#include "video/VideoPlayerWindow.h"
#include "video/VideoSubtitleLine.h"
#include "video/VideoSurface.h"
#include "video/VideoThumbnail.h"

#include "sharedui/OlvexWindowFit.h"
#include "support/ShownWhole.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <cmath>

namespace varnel {
namespace {

QString screensFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
    QDir().mkpath(folder);
    return folder;
}

void saveScreenshot(QWidget& widget, const QString& name)
{
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(image.save(screensFolder() + u'/' + name)) << name.toStdString();
}

// A 320 × 180 frame: left half red, right half blue.
QImage testFrame()
{
    QImage frame(320, 180, QImage::Format_RGBA8888);
    frame.fill(Qt::blue);
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 160; ++x)
            frame.setPixelColor(x, y, Qt::red);
    return frame;
}

TEST(VideoSurfaceGeometry, ScalesThePictureByAspectMode)
{
    const QSizeF picture(1920, 1080);
    const QRectF view(0, 0, 800, 800);
    EXPECT_EQ(VideoSurface::pictureRect(picture, view, VideoAspectMode::Fit), QRectF(0, 175, 800, 450));
    const QRectF filled = VideoSurface::pictureRect(picture, view, VideoAspectMode::Fill);
    EXPECT_EQ(filled.height(), 800);
    EXPECT_NEAR(filled.width(), 1422.2, 0.1);
    for (VideoAspectMode mode : {VideoAspectMode::Stretch, VideoAspectMode::Wide, VideoAspectMode::Classic})
        EXPECT_EQ(VideoSurface::pictureRect(picture, view, mode), view);
}

class VideoViews : public test::SessionFixture {};

TEST_F(VideoViews, SurfacesAndThumbnailShowTheOnePlayer)
{
    VideoSurface main(*session, VideoSurfaceRole::Main);
    VideoSurface popout(*session, VideoSurfaceRole::Popout);
    EXPECT_EQ(main.objectName(), QStringLiteral("video-surface-main"));
    EXPECT_EQ(popout.objectName(), QStringLiteral("video-surface-popout"));
    main.resize(320, 320);
    EXPECT_EQ(main.grab().toImage().pixelColor(160, 160), QColor(Qt::black)); // no player yet

    session->load(track(QStringLiteral("Film.mp4")), std::nullopt);
    player()->frames().publish(testFrame());
    const QImage shown = main.grab().toImage();
    EXPECT_EQ(shown.pixelColor(40, 160), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(280, 160), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(160, 20), QColor(Qt::black)); // letterboxed
    EXPECT_EQ(main.paintedFrames(), 1u);

    VideoThumbnail thumbnail;
    thumbnail.resize(32, 18);
    QSignalSpy clicked(&thumbnail, &QAbstractButton::clicked);
    thumbnail.show();
    QTest::mouseClick(&thumbnail, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 1); // also without a player
    thumbnail.setPlayer(session->player());
    EXPECT_TRUE(thumbnail.hasPlayer());
    EXPECT_EQ(thumbnail.grab().toImage().pixelColor(4, 9), QColor(Qt::red));
    thumbnail.hide();
    EXPECT_FALSE(thumbnail.hasPlayer()); // off screen it lets the picture go
}

TEST_F(VideoViews, PreparingLineShowsStageTitleAndPercent)
{
    EXPECT_EQ(VideoPlayerWindow::preparingLine(VideoPrepareStage::FullTranscode, QStringLiteral("Film"), 0.426),
              QStringLiteral("Converting video \u201CFilm\u201D \u2014 42%"));
    EXPECT_EQ(VideoPlayerWindow::preparingLine(VideoPrepareStage::Remux, QStringLiteral("Film"), -1),
              QStringLiteral("Repacking \u201CFilm\u201D\u2026"));
    EXPECT_EQ(VideoPlayerWindow::preparingLine(VideoPrepareStage::AudioTranscode, QStringLiteral("Film"), 1),
              QStringLiteral("Converting audio \u201CFilm\u201D \u2014 100%"));
}

class VideoWindowViews : public test::SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        window = std::make_unique<VideoPlayerWindow>(*session);
        window->resize(640, 360);
    }
    QString visibleText() const
    {
        QStringList texts;
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->isVisibleTo(window.get()) && !label->text().isEmpty())
                texts.append(label->text());
        }
        return texts.join(u'|');
    }
    std::unique_ptr<VideoPlayerWindow> window;
};

TEST_F(VideoWindowViews, ShowsAScreenForEachState)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Olvex Varnel Media Player — Video"));
    EXPECT_TRUE(visibleText().contains(QStringLiteral("Video is in Now Playing")));
    saveScreenshot(*window, QStringLiteral("video-window-inline.png"));

    session->popOut();
    EXPECT_TRUE(visibleText().contains(QStringLiteral("Pick a video in Library → Folders")));
    saveScreenshot(*window, QStringLiteral("video-window-empty.png"));

    Track film = track(QStringLiteral("Film.mkv"));
    session->load(film, std::nullopt);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Film"));
    prepares.back().request.progress(0.426);
    EXPECT_TRUE(visibleText().contains(QStringLiteral("Repacking \u201CFilm\u201D \u2014 42%")));
    saveScreenshot(*window, QStringLiteral("video-window-preparing.png"));

    prepares.back().done(std::nullopt, VideoPreparer::PrepareError{VideoPreparer::PrepareError::Kind::failed, "exit 1"});
    EXPECT_TRUE(visibleText().contains(QStringLiteral("Couldn't prepare this video: exit 1")));
    saveScreenshot(*window, QStringLiteral("video-window-problem.png"));

    dir.write(QStringLiteral("Clip.srt"), "1\n00:00:00,000 --> 00:00:05,000\nA subtitle line\n");
    session->load(track(QStringLiteral("Clip.mp4")), std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return !session->cues().isEmpty(); }));
    player()->frames().publish(testFrame());
    player()->advance(0.25);
    auto* cue = window->findChild<VideoSubtitleLine*>();
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(cue->text(), QStringLiteral("A subtitle line"));
    EXPECT_TRUE(cue->isVisibleTo(window.get()));
    saveScreenshot(*window, QStringLiteral("video-window-picture.png"));
}

TEST_F(VideoWindowViews, KeysClicksAndWheelDriveTheSession)
{
    session->load(track(QStringLiteral("Clip.mp4")), std::nullopt);
    player()->setDuration(100);
    session->popOut();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(session->window(), &window->handle());

    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_FALSE(session->isPlaying());
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_EQ(player()->currentTime(), 10);
    QTest::keyClick(window.get(), Qt::Key_Escape); // not full screen: passes on
    EXPECT_EQ(session->presentation(), PlaybackPresentation::poppedOut());
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(session->presentation(), PlaybackPresentation::poppedOut());
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ShiftModifier);
    EXPECT_EQ(session->presentation().kind(), PlaybackPresentation::Kind::FullScreen);
    runScheduled(1500);

    session->setVideoVolume(1.0);
    QWheelEvent wheel(QPointF(320, 180), window->mapToGlobal(QPointF(320, 180)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &wheel);
    EXPECT_NEAR(session->videoVolume(), 0.99, 1e-9);
}

TEST_F(VideoWindowViews, ClosingBringsThePictureBackInlineAndPlaysOn)
{
    session->load(track(QStringLiteral("Clip.mp4")), std::nullopt);
    session->popOut();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, QPoint(320, 180));
    EXPECT_EQ(session->presentation().kind(), PlaybackPresentation::Kind::FullScreen);
    runScheduled(1500);
    window->close();
    EXPECT_TRUE(session->presentation().isInline());
    EXPECT_TRUE(session->isPlaying());
    EXPECT_GE(nowPlayingShown, 1);
}

TEST_F(VideoWindowViews, ADoubleClickOnTheVisibleControlsIsNoFullScreenRequest)
{
    // Controls that take no clicks themselves, so every click reaches the window.
    QWidget* controls = nullptr;
    window = std::make_unique<VideoPlayerWindow>(*session, [&controls] {
        controls = new QWidget;
        controls->setFixedSize(200, 40);
        return controls;
    });
    window->resize(640, 360);
    auto* overlay = window->findChild<HoverRevealedControls*>();
    ASSERT_NE(overlay, nullptr);
    overlay->setHideDelay(60'000); // the controls stay up however slowly the window appears
    session->load(track(QStringLiteral("Clip.mp4")), std::nullopt);
    session->popOut();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    const QPoint onControls = controls->mapTo(window.get(), controls->rect().center());
    overlay->reveal();
    ASSERT_TRUE(overlay->controlsVisible());
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, onControls);
    EXPECT_EQ(session->presentation(), PlaybackPresentation::poppedOut());

    QSignalSpy visibility(overlay, &HoverRevealedControls::controlsVisibleChanged);
    overlay->setHideDelay(20);
    overlay->reveal();
    ASSERT_TRUE(overlay->controlsVisible() ? visibility.wait(5000) : true);
    ASSERT_FALSE(overlay->controlsVisible());
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, onControls); // where the hidden controls were
    EXPECT_EQ(session->presentation().kind(), PlaybackPresentation::Kind::FullScreen);
    runScheduled(1500);
}

TEST_F(VideoWindowViews, F11TogglesFullScreenInTheWindowToo)
{
    session->load(track(QStringLiteral("Clip.mp4")), std::nullopt);
    session->popOut();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F11);
    EXPECT_EQ(session->presentation().kind(), PlaybackPresentation::Kind::FullScreen);
    runScheduled(1500);
}

// The real window on the offscreen screen: after a full-screen round trip it stands where it
// stood, also with a forced 16:9 shape (the shape must not be taken from the full-screen size);
// and what the session asks never places it past the screen's usable area.
TEST_F(VideoWindowViews, LeavingFullScreenPutsTheWindowBackWithinTheScreen)
{
    session->load(track(QStringLiteral("Clip.mp4")), std::nullopt);
    session->popOut();
    window->move(60, 40);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    session->setAspectMode(VideoAspectMode::Wide);
    const QRect before = window->frameGeometry();
    const QRect available = window->screen()->availableGeometry();

    session->toggleFullScreen();
    ASSERT_TRUE(test::waitFor([&] { return window->isFullScreen() && window->geometry() == window->screen()->geometry(); }));
    runScheduled(1500);
    session->toggleFullScreen();
    ASSERT_FALSE(window->isFullScreen());
    // What the platform still has to report of the sizes it went through arrives.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->frameGeometry(), before);
    EXPECT_EQ(session->presentation(), PlaybackPresentation::poppedOut());

    session->setAspectMode(VideoAspectMode::Fit);
    VideoWindow& handle = window->handle();
    handle.setFrame(QRect(available.x() - 100, available.y() + 50, available.width() + 400, available.height() + 300));
    EXPECT_TRUE(available.contains(window->frameGeometry()));
    handle.resizeContent(available.size() * 2);
    EXPECT_TRUE(available.contains(window->frameGeometry()));
}

TEST_F(VideoWindowViews, AConversionAndAProblemAreShownWholeOnTheWindowsScreen)
{
    session->popOut();
    const QString title = QStringLiteral("The Long Evening Walk Along The Harbour Wall (Director's Cut)");
    const QString reason = QStringLiteral("This file can't be read as media: it is a playlist that opens other files, "
                                          "which this player doesn't follow.");
    for (const QSize size : {QSize(640, 360), QSize(960, 540)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        session->load(track(title + QStringLiteral(".mkv")), std::nullopt);
        prepares.back().request.progress(0.426);
        QCoreApplication::processEvents();
        EXPECT_TRUE(test::shownWhole(test::labelShowing(*window, VideoPlayerWindow::preparingLine(VideoPrepareStage::Remux, title, 0.426))));

        prepares.back().done(std::nullopt, VideoPreparer::PrepareError{VideoPreparer::PrepareError::Kind::failed, reason});
        QCoreApplication::processEvents();
        ASSERT_TRUE(session->problem().has_value());
        EXPECT_TRUE(session->problem()->endsWith(reason));
        EXPECT_TRUE(test::shownWhole(test::labelShowing(*window, *session->problem())));
    }
}

// Runs `test` of this program again in a child process whose offscreen screen is 1366 × 768
// (the most common laptop's), with VARNEL_LAPTOP_SCREEN_CHILD set; its result is the child's.
void runOnLaptopScreen(const test::TempDir& dir, const QString& test)
{
    const QString config = dir.file(QStringLiteral("laptop-screen.json"));
    const QJsonObject screen{{"name", "laptop"}, {"x", 0},           {"y", 0}, {"width", 1366}, {"height", 768},
                             {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
    file.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    environment.insert(QStringLiteral("VARNEL_LAPTOP_SCREEN_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    ASSERT_TRUE(child.waitForFinished(120'000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
}

// With a forced picture shape the window, frame included, stays within the screen's usable
// area: a resize from outside (a frame drag) too tall to keep the shape narrows it instead,
// a full-screen round trip brings back the same frame, and a size the session asks for is
// brought to the shape within the screen.
TEST_F(VideoWindowViews, AForcedShapeKeepsTheWindowWithinALaptopScreen)
{
    if (!qEnvironmentVariableIsSet("VARNEL_LAPTOP_SCREEN_CHILD")) {
        runOnLaptopScreen(dir, QStringLiteral("VideoWindowViews.AForcedShapeKeepsTheWindowWithinALaptopScreen"));
        return;
    }
    const QRect available = window->screen()->availableGeometry();
    ASSERT_EQ(available.size(), QSize(1366, 768));
    session->load(track(QStringLiteral("Clip.mp4")), std::nullopt);
    session->popOut();
    window->move(60, 100);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    session->setAspectMode(VideoAspectMode::Classic);
    const QSize room = available.size().shrunkBy(olvex::frameMargins(*window));
    const auto shapeIs = [&](double ratio) { return std::abs(window->width() - window->height() * ratio) <= ratio; };

    // Dragged to 1200 × 600: 1200 × 900 would stand past the bottom, so the height fills the
    // room and the width follows it.
    const QSize dragged = VideoPlayerWindow::forcedShape(1200, 4.0 / 3.0, room, window->minimumSize());
    ASSERT_EQ(dragged.height(), room.height());
    window->resize(1200, 600);
    EXPECT_TRUE(test::waitFor([&] { return window->size() == dragged && available.contains(window->frameGeometry()); }, 10'000))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->width() << " x "
        << window->height();
    EXPECT_TRUE(shapeIs(4.0 / 3.0));

    const QRect before = window->frameGeometry();
    session->toggleFullScreen();
    ASSERT_TRUE(test::waitFor([&] { return window->isFullScreen() && window->geometry() == window->screen()->geometry(); }));
    runScheduled(1500);
    session->toggleFullScreen();
    EXPECT_TRUE(test::waitFor([&] { return !window->isFullScreen() && window->frameGeometry() == before; }, 10'000))
        << window->width() << " x " << window->height();
    EXPECT_TRUE(shapeIs(4.0 / 3.0));

    session->setAspectMode(VideoAspectMode::Wide);
    const QSize asked = VideoPlayerWindow::forcedShape(3000, 16.0 / 9.0, room, window->minimumSize());
    window->handle().resizeContent(QSize(3000, 1000));
    EXPECT_TRUE(test::waitFor([&] { return window->size() == asked && available.contains(window->frameGeometry()); }, 10'000))
        << window->width() << " x " << window->height();
    EXPECT_TRUE(shapeIs(16.0 / 9.0));
}

// What a window manager does when the user maximises the window or makes it full screen from
// its title bar, and when the user leaves that state: it announces the state and sets the size,
// in one order or the other.
enum class WindowManagerOrder { StateFirst, SizeFirst };

struct WindowManagerCase {
    const char* name;
    Qt::WindowState state;
    WindowManagerOrder order;
    // A shape the user chooses while the window manager holds the window.
    std::optional<VideoAspectMode> chosenWhileHeld = std::nullopt;
};

// Where the picture stands in `image` (what a surface painted of testFrame()): the span of
// the centre row and the centre column that isn't black.
QRect pictureIn(const QImage& image)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, image.height() / 2) != QColor(Qt::black)) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(image.width() / 2, y) != QColor(Qt::black)) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

class WindowManagerStates : public VideoWindowViews, public ::testing::WithParamInterface<WindowManagerCase> {
protected:
    // The window manager announces `state` (the platform has already taken it).
    void announceState(Qt::WindowStates state)
    {
        const Qt::WindowStates before = window->windowState();
        window->overrideWindowState(state);
        QWindowStateChangeEvent change(before);
        QCoreApplication::sendEvent(window.get(), &change);
    }
    // The window manager sets the content's size and place, and the window hears of it. (The
    // offscreen platform keeps a frame on the screen, so a full-screen place moves by it.)
    void setPlace(const QRect& place)
    {
        window->windowHandle()->setGeometry(place);
        ASSERT_TRUE(test::waitFor([&] { return window->size() == place.size(); }));
        QCoreApplication::processEvents();
    }
    void apply(WindowManagerOrder order, Qt::WindowStates state, const QRect& place)
    {
        if (order == WindowManagerOrder::StateFirst)
            announceState(state);
        setPlace(place);
        if (order == WindowManagerOrder::SizeFirst)
            announceState(state);
        // Whatever the window does once the events are delivered.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

// With a forced 4:3 shape, a maximise or full screen of the window manager stays as the window
// manager made it, and leaving it brings back the place the window had, even when the window
// manager leaves that to the window. Inside the held window the picture keeps the forced shape,
// with bars beside it. A shape chosen meanwhile is taken from the window's normal size, not the
// held one, and applied when the state is left.
TEST_P(WindowManagerStates, AreNeverUndoneByAForcedShapeAndLeavingThemRestoresThePlace)
{
    const WindowManagerCase c = GetParam();
    session->load(track(QStringLiteral("Clip.mp4")), std::nullopt);
    player()->frames().publish(testFrame());
    session->popOut();
    window->move(60, 50);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    session->setAspectMode(VideoAspectMode::Classic);
    window->handle().resizeContent(QSize(640, 480));
    ASSERT_TRUE(test::waitFor([&] { return window->size() == QSize(640, 480); }));
    QCoreApplication::processEvents();
    const QRect before = window->geometry();
    const QRect available = window->screen()->availableGeometry();
    const QRect held = c.state == Qt::WindowFullScreen ? window->screen()->geometry()
                                                       : available.marginsRemoved(olvex::frameMargins(*window));

    apply(c.order, c.state, held);
    EXPECT_EQ(window->windowState(), Qt::WindowStates(c.state));
    EXPECT_EQ(window->size(), held.size()) << window->width() << " x " << window->height();

    VideoAspectMode shape = VideoAspectMode::Classic;
    if (c.chosenWhileHeld) {
        shape = *c.chosenWhileHeld;
        session->setAspectMode(shape);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->windowState(), Qt::WindowStates(c.state));
        EXPECT_EQ(window->size(), held.size()) << window->width() << " x " << window->height();
    }
    // The picture in the held window: the forced shape, centred, not stretched to the window.
    auto* surface = window->findChild<VideoSurface*>();
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->size(), held.size());
    const QRect picture = pictureIn(surface->grab().toImage());
    const double ratio = *forcedRatio(shape);
    EXPECT_NEAR(double(picture.width()) / picture.height(), ratio, 0.02)
        << picture.width() << " x " << picture.height() << " in " << surface->width() << " x " << surface->height();
    EXPECT_LE(std::abs(picture.center().x() - surface->width() / 2), 1);
    EXPECT_LE(std::abs(picture.center().y() - surface->height() / 2), 1);
    const QRect returnTo(before.topLeft(), VideoPlayerWindow::forcedShape(before.width(), ratio,
                                                                          available.size().shrunkBy(olvex::frameMargins(*window)),
                                                                          window->minimumSize()));

    // Leaving: the window manager announces the normal state and leaves the size to the window,
    // or first puts the window back itself.
    if (c.order == WindowManagerOrder::StateFirst) {
        announceState(Qt::WindowNoState);
    } else {
        setPlace(before);
        announceState(Qt::WindowNoState);
    }
    EXPECT_TRUE(test::waitFor([&] { return window->geometry() == returnTo; }, 10'000))
        << window->x() << "," << window->y() << " " << window->width() << " x " << window->height();
    runScheduled(0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->windowState(), Qt::WindowNoState);
    EXPECT_EQ(window->geometry(), returnTo);
    EXPECT_TRUE(available.contains(window->frameGeometry()));
    EXPECT_EQ(session->presentation(), PlaybackPresentation::poppedOut());
}

INSTANTIATE_TEST_SUITE_P(
    Table, WindowManagerStates,
    ::testing::Values(
        WindowManagerCase{"MaximisedStateFirst", Qt::WindowMaximized, WindowManagerOrder::StateFirst},
        WindowManagerCase{"MaximisedSizeFirst", Qt::WindowMaximized, WindowManagerOrder::SizeFirst},
        WindowManagerCase{"FullScreenStateFirst", Qt::WindowFullScreen, WindowManagerOrder::StateFirst},
        WindowManagerCase{"FullScreenSizeFirst", Qt::WindowFullScreen, WindowManagerOrder::SizeFirst},
        WindowManagerCase{"MaximisedStateFirstWideChosen", Qt::WindowMaximized, WindowManagerOrder::StateFirst,
                          VideoAspectMode::Wide},
        WindowManagerCase{"MaximisedSizeFirstWideChosen", Qt::WindowMaximized, WindowManagerOrder::SizeFirst,
                          VideoAspectMode::Wide},
        WindowManagerCase{"FullScreenStateFirstWideChosen", Qt::WindowFullScreen, WindowManagerOrder::StateFirst,
                          VideoAspectMode::Wide},
        WindowManagerCase{"FullScreenSizeFirstWideChosen", Qt::WindowFullScreen, WindowManagerOrder::SizeFirst,
                          VideoAspectMode::Wide}),
    [](const ::testing::TestParamInfo<WindowManagerCase>& info) { return std::string(info.param.name); });

TEST(VideoWindowForcedShape, TheHeightFollowsTheWidthUnlessTheRoomIsTooShort)
{
    struct Case {
        const char* name;
        int width;
        double ratio;
        QSize room;
        QSize shape;
    };
    const QSize minimum(640, 360);
    const Case cases[] = {
        {"room enough", 800, 4.0 / 3.0, {1366, 768}, {800, 600}},
        {"too tall: the width follows the height", 1200, 4.0 / 3.0, {1366, 768}, {1024, 768}},
        {"too wide for the screen", 3000, 16.0 / 9.0, {1366, 768}, {1365, 768}},
        {"a frame takes room too", 3000, 16.0 / 9.0, {1362, 740}, {1315, 740}},
        {"below the minimum", 300, 4.0 / 3.0, {1366, 768}, {640, 480}},
        {"screen smaller than the minimum", 900, 16.0 / 9.0, {600, 300}, {640, 360}},
        {"no screen", 2000, 16.0 / 9.0, {}, {2000, 1125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize shape = VideoPlayerWindow::forcedShape(c.width, c.ratio, c.room, minimum);
        EXPECT_EQ(shape, c.shape);
        // A fixed point: the window the shape gives keeps it.
        EXPECT_EQ(VideoPlayerWindow::forcedShape(shape.width(), c.ratio, c.room, minimum), shape);
    }
}

// The cue line over a picture with controls: 52 px above the bottom while the controls are
// hidden, lifted clear of them while they show.
TEST_F(VideoWindowViews, TheSubtitleLineStandsAboveVisibleControls)
{
    QWidget* controls = nullptr;
    window = std::make_unique<VideoPlayerWindow>(*session, [&controls] {
        controls = new QWidget;
        controls->setFixedSize(480, 110);
        return controls;
    });
    window->resize(640, 360);
    auto* overlay = window->findChild<HoverRevealedControls*>();
    ASSERT_NE(overlay, nullptr);
    overlay->setHideDelay(60'000);
    dir.write(QStringLiteral("Clip.srt"), "1\n00:00:00,000 --> 00:00:05,000\nA subtitle line\n");
    session->load(track(QStringLiteral("Clip.mp4")), std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return !session->cues().isEmpty(); }));
    session->popOut();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    player()->advance(0.25);
    auto* cue = overlay->findChild<VideoSubtitleLine*>();
    ASSERT_NE(cue, nullptr);
    ASSERT_TRUE(cue->isVisible());

    overlay->reveal();
    ASSERT_TRUE(overlay->controlsVisible());
    EXPECT_LE(cue->geometry().bottom(), overlay->controlsFrame().top()) << "the line covers the controls";
    saveScreenshot(*window, QStringLiteral("video-window-cue-over-controls.png"));

    QSignalSpy visibility(overlay, &HoverRevealedControls::controlsVisibleChanged);
    overlay->setHideDelay(20);
    overlay->reveal();
    ASSERT_TRUE(visibility.wait(5000));
    ASSERT_FALSE(overlay->controlsVisible());
    EXPECT_EQ(cue->geometry().bottom() + 1, overlay->height() - VideoSubtitleLine::kBottomSpace);
}

// The line's look: black at 55 % behind white text that carries a black shadow, so over a
// white picture some pixels inside the box are darker than the box itself.
TEST_F(VideoViews, TheSubtitleLineHasItsBackdropAndTextShadow)
{
    dir.write(QStringLiteral("Clip.srt"), "1\n00:00:00,000 --> 00:00:05,000\nShadowed words\n");
    session->load(track(QStringLiteral("Clip.mp4")), std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return !session->cues().isEmpty(); }));
    player()->advance(0.25);

    QWidget picture;
    picture.setAutoFillBackground(true);
    QPalette white = picture.palette();
    white.setColor(QPalette::Window, Qt::white);
    picture.setPalette(white);
    picture.resize(640, 360);
    auto* cue = new VideoSubtitleLine(*session, &picture);
    ASSERT_TRUE(cue->isVisibleTo(&picture));
    EXPECT_EQ(cue->geometry().bottom() + 1, 360 - VideoSubtitleLine::kBottomSpace);

    const QImage shown = picture.grab().toImage();
    const QRect box = cue->geometry();
    const int backdrop = qGray(shown.pixel(box.left() + 3, box.center().y())); // padding: no text
    EXPECT_NEAR(backdrop, 255 * (1 - VideoSubtitleLine::kBackdropOpacity), 3);
    int darkest = 255;
    int brightest = 0;
    for (int y = box.top() + 1; y < box.bottom(); ++y) {
        for (int x = box.left() + VideoSubtitleLine::kSidePadding - 3; x < box.right() - VideoSubtitleLine::kSidePadding + 3; ++x) {
            darkest = std::min(darkest, qGray(shown.pixel(x, y)));
            brightest = std::max(brightest, qGray(shown.pixel(x, y)));
        }
    }
    EXPECT_GT(brightest, 245) << "white text";
    EXPECT_LT(darkest, backdrop - 25) << "no shadow around the letters";
}

} // namespace
} // namespace varnel
