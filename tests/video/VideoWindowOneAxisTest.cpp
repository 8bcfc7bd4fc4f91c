// The video window under a real X server (Xvfb): the test sets the window's _NET_WM_STATE and
// its geometry as a window manager does when it maximises a window along one axis alone, which
// Qt reports as no state at all.
#include "SessionFixture.h"

#include "video/VideoPlayerWindow.h"

#include "support/TestTools.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace varnel {
namespace {

constexpr const char* kChildVariable = "VARNEL_X11_WINDOW_CHILD";

// Runs `test` of this program again on an Xvfb screen of 1280 × 720 with Qt's X11 platform.
void runOnXvfb(const QString& test)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    ASSERT_FALSE(xvfbRun.isEmpty()) << "xvfb-run is missing (package xvfb)";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x720x24"),
                          QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + test});
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// What a window manager does: sets the window's states and then its content's place.
void windowManagerSets(QWidget& window, const std::vector<QByteArray>& states, const QRect& place)
{
    xcb_connection_t* x = connection();
    const auto id = xcb_window_t(window.windowHandle()->winId());
    std::vector<xcb_atom_t> atoms;
    for (const QByteArray& state : states)
        atoms.push_back(atom(x, state));
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, atom(x, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        uint32_t(atoms.size()), atoms.data());
    const uint32_t values[] = {uint32_t(place.x()), uint32_t(place.y()), uint32_t(place.width()), uint32_t(place.height())};
    xcb_configure_window(x, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(x);
}

// Lets the window do whatever it does once the changes are delivered: a round trip to the X
// server puts every event of what was asked before it in the queue, then the queue is
// handled, twice over (an answer of the window may itself be answered).
void settle()
{
    for (int round = 0; round < 2; ++round) {
        std::free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
}

class VideoWindowOneAxis : public test::SessionFixture {};

// A window maximised horizontally alone keeps the place and height the window manager gave it,
// whatever shape is forced, and a shape chosen meanwhile is applied to the width the window
// returns to.
TEST_F(VideoWindowOneAxis, AOneAxisMaximiseIsLeftAloneAndAShapeChosenInItAppliesOnReturn)
{
#if defined(__SANITIZE_ADDRESS__)
    // Qt's X11 start reads past a buffer inside libxkbcommon-x11 (its keymap's names), which
    // AddressSanitizer stops; the offscreen tests of the same window run in that build.
    GTEST_SKIP() << "libxkbcommon-x11 reads past a buffer under AddressSanitizer";
#endif
    if (!qEnvironmentVariableIsSet(kChildVariable)) {
        runOnXvfb(QStringLiteral("VideoWindowOneAxis.AOneAxisMaximiseIsLeftAloneAndAShapeChosenInItAppliesOnReturn"));
        return;
    }
    ASSERT_NE(connection(), nullptr);
    VideoPlayerWindow window(*session);
    session->load(track(QStringLiteral("Clip.mp4")), std::nullopt);
    session->popOut();
    window.setGeometry(100, 100, 800, 450);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    session->setAspectMode(VideoAspectMode::Wide);
    settle();
    const QRect normal(100, 100, 800, 450);
    ASSERT_EQ(window.geometry(), normal);

    const QRect across(0, 100, 1280, 450);
    windowManagerSets(window, {"_NET_WM_STATE_MAXIMIZED_HORZ"}, across);
    ASSERT_TRUE(test::waitFor([&] { return window.width() == across.width(); }));
    settle();
    EXPECT_EQ(window.windowState(), Qt::WindowNoState); // as Qt reports it
    EXPECT_EQ(window.geometry(), across) << window.x() << "," << window.y() << " " << window.width() << " x "
                                         << window.height();

    session->setAspectMode(VideoAspectMode::Classic);
    settle();
    EXPECT_EQ(window.geometry(), across) << window.x() << "," << window.y() << " " << window.width() << " x "
                                         << window.height();

    windowManagerSets(window, {}, normal);
    EXPECT_TRUE(test::waitFor([&] { return window.geometry() == QRect(100, 100, 800, 600); }))
        << window.x() << "," << window.y() << " " << window.width() << " x " << window.height();
}

} // namespace
} // namespace varnel
