/*
 * Builds a row of buttons over a playing video and keeps it in step with a session object. Clicks
 * and menu choices go out to the session, and what they change comes back through its changed
 * signal, which runs refresh to redraw the symbols that depend on state. Menus are filled when
 * they open, and the picture panel is made on the first click. The subtitle search is one function
 * shared by the rows and looked up at the time of use, so it can be set before or after a row is
 * built.
 */
#include "video/VideoControls.h"

#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"
#include "video/VideoControlsSession.h"
#include "video/VideoOptionMenus.h"
#include "video/VideoPicturePanel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace varnel {
namespace {

// Dynamic properties on each button record the symbol and tint last drawn. setSymbol compares
// against them, and symbolOf and tintOf read them back.
constexpr const char* kSymbolProperty = "varnelSymbol";
constexpr const char* kTintProperty = "varnelTint";
constexpr int kSymbolPx = 16;

std::function<void(QWidget*)>& subtitleSearch()
{
    // Built on the first call, so it is ready however early setSubtitleSearch runs. It starts
    // empty, which hasSubtitleSearch reports as false.
    static std::function<void(QWidget*)> present;
    return present;
}

} // namespace

void VideoControls::setSubtitleSearch(std::function<void(QWidget* row)> present)
{
    // Rows that already exist pick up the new function the next time their subtitles menu opens.
    // Passing an empty function takes the search away again.
    subtitleSearch() = std::move(present);
}

bool VideoControls::hasSubtitleSearch()
{
    return bool(subtitleSearch());
}

// The order of the addButton and addWidget calls is the order on screen. The layout has to exist
// before the first of them, because addButton appends to layout(), and refresh has to come last,
// because it uses the buttons without checking them, apart from the pin.
VideoControls::VideoControls(VideoControlsSession& session, VideoControlsContext context, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_context(context)
{
    setObjectName(QStringLiteral("video-controls"));
    // Leaves the area outside the rounded capsule unpainted, so the picture shows through at the
    // corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(olvex::OlvexTheme::font(13, QFont::Normal));
    auto* row = new QHBoxLayout(this);
    row->setSpacing(kSpacing);
    row->setContentsMargins(12, 7, 12, 7);

    m_previous = addButton(QStringLiteral("previous"), QStringLiteral("Previous in this folder"),
                           QStringLiteral("Previous in this folder"));
    connect(m_previous, &QToolButton::clicked, this, [this] { m_session.previous(); });
    m_next = addButton(QStringLiteral("next"), QStringLiteral("Next in this folder"),
                       QStringLiteral("Next in this folder"));
    connect(m_next, &QToolButton::clicked, this, [this] { m_session.next(); });
    // The tooltip stays empty here because refresh sets it from the session's current state.
    m_folder = addButton(QStringLiteral("folder"), {}, QStringLiteral("Episode queue"));
    addMenu(m_folder, [this](QMenu& menu) { VideoOptionMenus::fillFolderMenu(menu, m_session); });
    m_divider = new QWidget;
    m_divider->setObjectName(QStringLiteral("divider"));
    m_divider->setFixedSize(1, 14);
    m_divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,90);"));
    row->addWidget(m_divider);

    m_aspect = addButton(QStringLiteral("aspect"),
                         QStringLiteral("Picture size \u2014 force an aspect when a file's flags are wrong"),
                         QStringLiteral("Picture size"));
    addMenu(m_aspect, [this](QMenu& menu) { VideoOptionMenus::fillAspectMenu(menu, m_session); });

    m_subtitles = addButton(QStringLiteral("subtitles"),
                            QStringLiteral("Subtitles \u2014 .srt files beside the video load automatically"),
                            QStringLiteral("Subtitles"));
    addMenu(m_subtitles, [this](QMenu& menu) {
        // Stays empty when no search is set, and that emptiness is how the menu learns there is
        // nothing to offer.
        std::function<void()> search;
        if (subtitleSearch())
            search = [this] {
                // Asked again on use, since the search may have been cleared after the menu was
                // filled, and calling an empty std::function throws.
                if (subtitleSearch())
                    subtitleSearch()(this);
            };
        VideoOptionMenus::fillSubtitlesMenu(menu, m_session, search);
    });

    m_picture = addButton(QStringLiteral("picture"), QStringLiteral("Picture \u2014 brightness, contrast, saturation"),
                          QStringLiteral("Picture adjustments"));
    connect(m_picture, &QToolButton::clicked, this, &VideoControls::togglePicturePanel);

    // The transparency and pin buttons exist only in the separate window, so their pointers stay
    // null inline and need a check before use. m_place is set in both cases, but with a different
    // object name, symbol and session call.
    if (context == VideoControlsContext::Popout) {
        m_transparency = addButton(QStringLiteral("transparency"),
                                   QStringLiteral("Window transparency \u2014 watch while you work"),
                                   QStringLiteral("Window transparency"));
        addMenu(m_transparency, [this](QMenu& menu) { VideoOptionMenus::fillTransparencyMenu(menu, m_session); });
        m_pin = addButton(QStringLiteral("pin"), {}, {});
        // The click only asks the session. The symbol, tooltip and accessible name follow when
        // changed() brings refresh round.
        connect(m_pin, &QToolButton::clicked, this, [this] { m_session.setPinned(!m_session.isPinned()); });
        m_place = addButton(QStringLiteral("pop-in"), QStringLiteral("Bring back to Now Playing"),
                            QStringLiteral("Bring back to Now Playing"));
        connect(m_place, &QToolButton::clicked, this, [this] { m_session.popIn(); });
        setSymbol(m_place, olvex::OlvexSymbol("rectangle.inset.filled"), Qt::white);
    } else {
        m_place = addButton(QStringLiteral("pop-out"), QStringLiteral("Pop out \u2014 play in a separate window"),
                            QStringLiteral("Pop out"));
        connect(m_place, &QToolButton::clicked, this, [this] { m_session.popOut(); });
        setSymbol(m_place, olvex::OlvexSymbol("rectangle.on.rectangle"), Qt::white);
    }
    m_fullScreen = addButton(QStringLiteral("full-screen"),
                             QStringLiteral("Full screen (or just double-click the picture)"),
                             QStringLiteral("Full screen"));
    connect(m_fullScreen, &QToolButton::clicked, this, [this] { m_session.toggleFullScreen(); });
    m_stop = addButton(QStringLiteral("stop"), QStringLiteral("Stop (Ctrl+.)"), QStringLiteral("Stop"));
    connect(m_stop, &QToolButton::clicked, this, [this] { m_session.stop(); });

    // These symbols never depend on state, so they are drawn once. The folder, subtitles, picture
    // and pin symbols are left to refresh.
    setSymbol(m_previous, olvex::OlvexSymbol("backward.end.fill"), Qt::white);
    setSymbol(m_next, olvex::OlvexSymbol("forward.end.fill"), Qt::white);
    setSymbol(m_aspect, olvex::OlvexSymbol("aspectratio"), Qt::white);
    setSymbol(m_fullScreen, olvex::OlvexSymbol("arrow.up.left.and.arrow.down.right"), Qt::white);
    setSymbol(m_stop, olvex::OlvexSymbol("stop.fill"), Qt::white);
    if (m_transparency)
        setSymbol(m_transparency, olvex::OlvexSymbol("circle.lefthalf.filled"), Qt::white);

    connect(&m_session, &VideoControlsSession::changed, this, &VideoControls::refresh);
    // The signal reports only later changes, so the state at construction has to be drawn by a
    // direct call.
    refresh();
}

VideoControls::~VideoControls()
{
    // The pointer is a QPointer: it is null if the panel was never opened or is already destroyed,
    // and deleting null does nothing.
    delete m_panel; // a top-level popup: not a child of the row
}

QToolButton* VideoControls::addButton(const QString& name, const QString& help, const QString& label)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(kSymbolPx, kSymbolPx));
    button->setFocusPolicy(Qt::NoFocus); // keys over the picture stay with the monitors
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }"));
    button->setToolTip(help);
    button->setAccessibleName(label);
    // The button is made without a parent. Adding it to the row's layout makes it a direct child
    // of the row, which gives it an owner and lets item() find it.
    layout()->addWidget(button);
    return button;
}

QMenu* VideoControls::addMenu(QToolButton* button, std::function<void(QMenu&)> fill)
{
    // setMenu doesn't take ownership, so the button is made the parent. The menu therefore goes
    // when the row does, and a fill that captures the row can't run after it.
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    // Runs at every opening, so the entries show the session as it is then. Nothing is cleared
    // here, so a fill has to deal with the entries of the previous opening itself.
    connect(menu, &QMenu::aboutToShow, menu, [menu, fill = std::move(fill)] { fill(*menu); });
    return menu;
}

void VideoControls::setSymbol(QToolButton* button, const QString& symbol, const QColor& tint)
{
    // refresh runs on every session change, most of which leave a given symbol alone, so an
    // unchanged pair skips the rendering. A new button has neither property and so doesn't match.
    if (button->property(kSymbolProperty).toString() == symbol && button->property(kTintProperty).value<QColor>() == tint)
        return;
    button->setProperty(kSymbolProperty, symbol);
    button->setProperty(kTintProperty, tint);
    const qreal ratio = devicePixelRatioF();
    button->setIcon(QIcon(
        QPixmap::fromImage(olvex::OlvexIcons::render(symbol, QSizeF(kSymbolPx, kSymbolPx), tint, ratio))));
}

QString VideoControls::symbolOf(const QToolButton* button) const
{
    return button->property(kSymbolProperty).toString();
}

QColor VideoControls::tintOf(const QToolButton* button) const
{
    return button->property(kTintProperty).value<QColor>();
}

QToolButton* VideoControls::item(const QString& objectName) const
{
    auto* button = findChild<QToolButton*>(objectName, Qt::FindDirectChildrenOnly);
    // isHidden() is true only for a button that is itself hidden, such as the folder group with a
    // short queue. Buttons of a row that isn't on screen yet are still returned, which isVisible()
    // would not allow.
    return button && !button->isHidden() ? button : nullptr;
}

void VideoControls::refresh()
{
    const QColor white(Qt::white);
    const QColor accent = olvex::OlvexTheme::accent(this);
    const auto& queue = m_session.queue();

    // With one video or none there is nowhere to step to, so the four parts disappear together.
    const bool folderShown = queue.count() >= 2;
    for (QWidget* part : {static_cast<QWidget*>(m_previous), static_cast<QWidget*>(m_next),
                          static_cast<QWidget*>(m_folder), m_divider})
        part->setVisible(folderShown);
    // Index 0 and a queue without a current item both disable the button; index 1 is the first
    // that enables it.
    m_previous->setEnabled(queue.currentIndex.has_value() && *queue.currentIndex > 0);
    m_next->setEnabled(m_session.hasNextInQueue());
    const VideoPlayMode mode = m_session.playMode();
    // Shuffle gives the shuffle symbol in accent, Single the list symbol in white, and any other
    // mode the list symbol in accent.
    setSymbol(m_folder, mode == VideoPlayMode::Shuffle ? olvex::OlvexSymbol("shuffle") : olvex::OlvexSymbol("list.and.film"),
              mode == VideoPlayMode::Single ? white : accent);
    m_folder->setToolTip(VideoOptionMenus::folderHelp(m_session));

    setSymbol(m_subtitles, olvex::OlvexSymbol("captions.bubble"), m_session.selectedSubtitle() ? accent : white);
    setSymbol(m_picture, olvex::OlvexSymbol("dial.low"), m_session.hasPictureAdjustments() ? accent : white);

    if (m_pin) {
        const bool pinned = m_session.isPinned();
        setSymbol(m_pin, pinned ? olvex::OlvexSymbol("pin.fill") : olvex::OlvexSymbol("pin"), pinned ? accent : white);
        m_pin->setToolTip(pinned ? QStringLiteral("Always on top \u2014 click to let windows cover the movie")
                                 : QStringLiteral("Keep the movie above every window"));
        // Names what a click will do rather than the present state, so the text is the opposite of
        // what the symbol shows.
        m_pin->setAccessibleName(pinned ? QStringLiteral("Stop keeping on top") : QStringLiteral("Keep on top"));
    }
}

void VideoControls::togglePicturePanel()
{
    // A click on the button while the panel shows only closes it (the popup eats that click).
    if (m_panel && m_panel->isVisible()) {
        m_panel->hide();
        return;
    }
    // Created once and then only hidden and shown again. It gets no parent here, which is why the
    // destructor deletes it.
    if (!m_panel)
        m_panel = new VideoPicturePanel(m_session);
    m_panel->popUpBelow(m_picture);
}

void VideoControls::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backdropColor());
    const QRectF bounds = QRectF(rect());
    // A radius of half the height turns the ends into half circles: a row 34 high gets a radius of
    // 17.
    painter.drawRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
}

} // namespace varnel
