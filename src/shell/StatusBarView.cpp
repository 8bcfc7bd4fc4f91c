/*
 * Draws the status bar and keeps its chips in step with the models. The constructor builds every
 * chip once and connects the models' change signals to scheduleRefresh(), whose zero-interval
 * timer folds a burst of signals into one refresh(). That call reads the models afresh and shows,
 * hides or rewrites the existing widgets; only the badge's content is rebuilt, when the mode
 * flips. refreshPlayback() passes its findings to decideStatusBar() and shows the chips that match
 * the answer, while the other chips follow directly from their own model.
 */
#include "shell/StatusBarView.h"

#include "server/MediaServer.h"

#include "library/LibraryModel.h"
#include "platform/UserDefaults.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "shell/GoldShimmer.h"
#include "shell/SettingsSaveProblem.h"
#include "shell/ShellLinks.h"
#include "shell/StatusBarText.h"
#include "shell/ToolSetupSource.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexStatusBar.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"
#include "transport/VarnelTransport.h"
#include "video/VideoThumbnail.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace varnel {
namespace {

using namespace olvex;
using Source = NowPlayingHubCore::Source;

// The Secure Mode badge: the gold lock glyph while off, the shimmering SECURE pill while on.
class SecureBadge final : public QAbstractButton {
public:
    explicit SecureBadge(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(4, 0, 4, 0);
        m_layout = layout;
        setActive(false);
    }

    // Swaps the badge's single child between the lock glyph and the pill. A repeated call with the
    // same state returns early, so refreshes don't rebuild the pill and its shimmer. The m_content
    // test lets the constructor's setActive(false) through although m_active is already false.
    void setActive(bool active)
    {
        if (m_content && active == m_active)
            return;
        m_active = active;
        // Deleting a child widget also takes it out of the layout. m_shimmer is cleared with it
        // because it points at the same object while the pill is up.
        delete m_content;
        m_shimmer = nullptr;
        if (active) {
            auto* pill = new QWidget;
            auto* row = new QHBoxLayout(pill);
            row->setContentsMargins(8, 2, 8, 2);
            row->setSpacing(4);
            const QColor ink = QColor::fromRgbF(0.25f, 0.17f, 0.02f);
            auto* lock = new QLabel(pill);
            lock->setPixmap(QPixmap::fromImage(OlvexIcons::render(OlvexSymbol("lock.fill"), QSizeF(10.5, 10.5), ink, 2)));
            row->addWidget(lock);
            auto* text = new QLabel(QStringLiteral("SECURE"), pill);
            QFont font = withTabularDigits(olvexFont(10.5, QFont::Black));
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
            text->setFont(font);
            QPalette palette = text->palette();
            palette.setColor(QPalette::WindowText, ink);
            text->setPalette(palette);
            text->setForegroundRole(QPalette::WindowText); // not the badge button's ButtonText
            row->addWidget(text);
            m_shimmer = new GoldShimmer(pill, this);
            m_content = m_shimmer;
        } else {
            auto* glyph = new QLabel(this);
            glyph->setFixedSize(18, 18);
            glyph->setAlignment(Qt::AlignCenter);
            glyph->setPixmap(QPixmap::fromImage(
                OlvexIcons::render(OlvexSymbol("lock.fill"), QSizeF(10.5, 10.5), OlvexSemantic::gold.color(this), 2)));
            m_content = glyph;
        }
        // Mouse events pass through the content and its children to the button, which is what
        // emits clicked().
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_layout->addWidget(m_content);
        setAccessibleName(active ? QStringLiteral("Leave Secure Mode") : QStringLiteral("Enter Secure Mode"));
        updateGeometry();
    }
    GoldShimmer* shimmer() const { return m_shimmer; }
    QSize sizeHint() const override { return m_layout->sizeHint(); }

protected:
    // QAbstractButton declares paintEvent() pure virtual, so it must be defined here; the child
    // widgets supply the whole look and nothing is drawn beneath them.
    void paintEvent(QPaintEvent*) override {}

private:
    QHBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    GoldShimmer* m_shimmer = nullptr;
    bool m_active = false;
};


} // namespace

StatusBarView::StatusBarView(LibraryModel& library, PlayerModel& player, ToolSetupSource& tools, StatusBarActions actions,
                             SecureModeLink& secure, NowPlayingHub& hub, VideoSessionLink& video, MediaServer& server,
                             PrepareQueueLink& prepare, UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_player(player)
    , m_tools(tools)
    , m_actions(std::move(actions))
    , m_secure(secure)
    , m_hub(hub)
    , m_video(video)
    , m_server(server)
    , m_prepare(prepare)
    , m_defaults(defaults)
    , m_refreshTimer(new QTimer(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new OlvexStatusBar(this);
    layout->addWidget(bar);
    setFixedHeight(bar->sizeHint().height() > 0 ? bar->sizeHint().height() : 26);

    // Wraps an action so that an unset one makes the click do nothing, since calling an empty
    // std::function throws. The action is copied into the wrapper, so a later change to m_actions
    // wouldn't reach it.
    auto run = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    const QColor accent = OlvexTheme::accent(this);
    const QColor secondary = OlvexTheme::textSecondary(this);
    // Creates a chip and records it in m_chipsInOrder, but leaves the layout to the caller. The
    // chip() calls must therefore come in the order the chips have on screen, as
    // visibleChipTexts() reports them in the order of creation.
    auto chip = [&](const QString& symbol, const QColor& tint, std::function<void()> action) {
        auto* made = new OlvexStatusChip(QString(), symbol.isEmpty() ? std::nullopt : std::optional<QString>(symbol), tint,
                                         std::nullopt, std::move(action), bar);
        m_chipsInOrder.append(made);
        return made;
    };

    // Leading group.
    m_brand = chip({}, signatureAccent(OlvexTheme::signature()).color(this), {});
    m_brand->setChipText(QString::fromUtf8(StatusBarText::kBrandText));
    m_brand->setHelp(QString::fromUtf8(StatusBarText::kBrandHelp));
    m_preparing = chip(OlvexSymbol("waveform.badge.magnifyingglass"), accent, run(m_actions.openNowPlaying));
    // The candidate is looked up again at the click, since the one on show dates from the last
    // refresh and may be gone; without one the click does nothing.
    m_resume = chip(OlvexSymbol("film"), accent, [this] {
        if (const auto candidate = m_video.resumeCandidate(m_library.tracks()))
            m_video.open(candidate->track, candidate->positionSeconds);
    });
    m_idle = chip(OlvexSymbol("music.note"), secondary, run(m_actions.openNowPlaying));
    m_idle->setChipText(QString::fromUtf8(StatusBarText::kNothingPlayingText));
    auto* thumbnail = new VideoThumbnail(bar);
    thumbnail->setFixedSize(32, 18);
    thumbnail->setToolTip(QStringLiteral("Back to Now Playing"));
    thumbnail->setAccessibleName(QStringLiteral("Back to Now Playing"));
    m_thumbnail = thumbnail;
    connect(m_thumbnail, &QAbstractButton::clicked, this, run(m_actions.openNowPlaying));
    m_strip = new VarnelTransport(VarnelTransportSize::Strip, m_hub, m_player, bar);
    // It starts without an action because refreshPlayback() sets its text, icon and action
    // whenever the transport shows, and all three depend on the source.
    m_nowPlaying = chip(OlvexSymbol("music.note"), accent, {});
    // The title's start and the times at its end both matter: a long one loses its middle.
    m_nowPlaying->setElideMode(Qt::ElideMiddle);
    const QColor orange(255, 149, 0);
    m_playbackProblem = chip(OlvexSymbol("exclamationmark.triangle"), orange, run(m_actions.openNowPlaying));
    m_playbackProblem->setMaximumWidth(kProblemChipMaxWidth);
    m_problem = chip(OlvexSymbol("exclamationmark.triangle"), orange, run(m_actions.openLibrary));
    m_saveProblem = chip(OlvexSymbol("exclamationmark.triangle"), orange, {});
    m_saveProblem->setMaximumWidth(kProblemChipMaxWidth);
    QHBoxLayout* leading = bar->leadingLayout();
    leading->addWidget(m_brand);
    const QList<QWidget*> leadingWidgets{m_preparing, m_resume,          m_idle,    m_thumbnail,  m_strip,
                                         m_nowPlaying, m_playbackProblem, m_problem, m_saveProblem};
    for (QWidget* widget : leadingWidgets)
        leading->addWidget(widget);

    // Trailing group.
    m_librarySummary = chip(OlvexSymbol("music.note.house"), secondary, run(m_actions.openLibrary));
    m_prepareChip = chip(OlvexSymbol("gearshape.arrow.triangle.2.circlepath"), accent, run(m_actions.openLibrary));
    m_serverChip = chip(OlvexSymbol("wifi"), accent, run(m_actions.openSettings));
    m_serverChip->setChipText(QString::fromUtf8(StatusBarText::kServingText));
    m_secureBadge = new SecureBadge(bar);
    connect(m_secureBadge, &QAbstractButton::clicked, this, [this] {
        if (m_secure.isActive())
            m_secure.exit();
        else
            m_secure.enter();
    });
    m_toolsChip = chip({}, secondary, run(m_actions.openTools));
    QHBoxLayout* trailing = bar->trailingLayout();
    trailing->addWidget(m_librarySummary);
    trailing->addWidget(m_prepareChip);
    trailing->addWidget(m_serverChip);
    trailing->addWidget(m_secureBadge);
    trailing->addWidget(m_toolsChip);

    // A single-shot timer at zero fires when the event loop next runs. Starting it again while it
    // is pending still gives one timeout, so ten signals in one turn cost one refresh.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(0);
    connect(m_refreshTimer, &QTimer::timeout, this, &StatusBarView::refresh);
    // The braced list compiles only while these signals share one signature; a signal with other
    // parameters needs its own connect().
    for (auto signal : {&LibraryModel::tracksChanged, &LibraryModel::audioTracksChanged, &LibraryModel::statusMessageChanged})
        connect(&m_library, signal, this, &StatusBarView::scheduleRefresh);
    connect(&m_library, &LibraryModel::isScanningChanged, this, &StatusBarView::scheduleRefresh);
    connect(&m_player, &TransportSource::transportChanged, this, &StatusBarView::scheduleRefresh);
    connect(&m_hub, &NowPlayingHub::changed, this, &StatusBarView::scheduleRefresh);
    connect(&m_tools, &ToolSetupSource::rowsChanged, this, &StatusBarView::scheduleRefresh);
    connect(&m_secure, &SecureModeLink::changed, this, &StatusBarView::scheduleRefresh);
    connect(&m_video, &VideoSessionLink::changed, this, &StatusBarView::scheduleRefresh);
    connect(&m_server, &MediaServer::changed, this, &StatusBarView::scheduleRefresh);
    connect(&m_prepare, &PrepareQueueLink::changed, this, &StatusBarView::scheduleRefresh);
    // Every write announces its key, and the store's reason is read at the refresh after it.
    connect(&m_defaults, &UserDefaults::valueChanged, this, &StatusBarView::scheduleRefresh);
    refresh();
}

void StatusBarView::scheduleRefresh()
{
    m_refreshTimer->start();
}

void StatusBarView::refresh()
{
    // A direct call does the work of a pending one, so the timer is stopped to save a second pass.
    m_refreshTimer->stop();
    refreshPlayback();
    showProblem(m_playbackProblem, m_player.problem());
    showProblem(m_problem, m_library.statusMessage());
    showProblem(m_saveProblem, settingsSaveProblem(m_defaults));
    refreshTrailing();
    refreshSecureBadge();
}

void StatusBarView::showProblem(olvex::OlvexStatusChip* chip, const std::optional<QString>& problem)
{
    // A hidden chip keeps its old text, which is why the text lookups at the end test visibility
    // first.
    chip->setVisible(problem.has_value());
    if (problem && chip->text() != *problem)
        chip->setChipText(*problem);
}

void StatusBarView::refreshPlayback()
{
    const NowPlayingHubCore& core = m_hub.core();
    const Source source = core.source();
    const TransportSource& active = core.active();
    const bool otherSource = source == Source::Radio || source == Source::Video;
    const bool secure = m_secure.isActive();
    const std::optional<Track> current = m_player.currentTrack();
    // No resume offer is looked up in Secure Mode, so a title from the ordinary library can't
    // reach the bar that way.
    const std::optional<VideoResumeCandidate> candidate =
        secure ? std::nullopt : m_video.resumeCandidate(m_library.tracks());

    StatusBarInputs inputs;
    inputs.preparing = m_player.isPreparing() && current.has_value();
    inputs.playing = m_player.state() == PlaybackState::Playing;
    inputs.otherSource = otherSource;
    inputs.hasTitle = active.title().has_value();
    inputs.secure = secure;
    inputs.hasResume = candidate.has_value();
    // Below, current is dereferenced only for Preparing and candidate only for Resume, so
    // decideStatusBar() must give those answers only when the matching input is true.
    m_content = decideStatusBar(inputs);

    const bool transport = m_content == StatusBarContent::Transport;
    m_preparing->setVisible(m_content == StatusBarContent::Preparing);
    m_resume->setVisible(m_content == StatusBarContent::Resume);
    m_idle->setVisible(m_content == StatusBarContent::Idle);
    m_thumbnail->setVisible(transport && source == Source::Video);
    // isVisibleTo(this) asks whether the thumbnail would show if the bar did, so the player is
    // attached even before the window appears, when isVisible() would still be false. A hidden
    // thumbnail is given null in place of the player.
    m_thumbnail->setPlayer(m_thumbnail->isVisibleTo(this) ? m_video.player() : nullptr);
    m_strip->setVisible(transport);
    m_nowPlaying->setVisible(transport);

    if (m_content == StatusBarContent::Preparing)
        m_preparing->setChipText(StatusBarText::preparingText(current->title));
    if (m_content == StatusBarContent::Resume)
        m_resume->setChipText(StatusBarText::resumeText(candidate->track.title, candidate->positionSeconds));
    if (!transport)
        return;

    // A video that isn't inline gets a fixed text without times, and its click brings the window
    // forward in place of calling openNowPlaying. The return keeps the general code below from
    // overwriting these settings.
    if (source == Source::Video && !m_video.presentation().isInline()) {
        m_nowPlaying->setChipText(QString::fromUtf8(StatusBarText::kSeparateWindowText));
        m_nowPlaying->setSystemImage(OlvexSymbol("film"));
        m_nowPlaying->setAction([this] { openVideoWindow(); });
        return;
    }
    const bool radio = source == Source::Radio;
    const QString text = StatusBarText::transportText(radio, active.title().value_or(QString()), active.subtitle(),
                                                      active.positionSeconds(), active.durationSeconds());
    m_nowPlaying->setChipText(text);
    m_nowPlaying->setSystemImage(source == Source::Video ? OlvexSymbol("film")
                                 : radio                 ? OlvexSymbol("dot.radiowaves.left.and.right")
                                                         : OlvexSymbol("music.note"));
    m_nowPlaying->setMaximumWidth(420);
    // The target is chosen at the refresh and copied into the handler, because the local is gone
    // when the click comes. Radio opens its own page; music and an inline video both open Now
    // Playing.
    const std::function<void()> open = radio ? m_actions.openRadio : m_actions.openNowPlaying;
    m_nowPlaying->setAction([open] {
        if (open)
            open();
    });
}

void StatusBarView::refreshTrailing()
{
    StatusBarText::LibraryFacts facts;
    facts.secureActive = m_secure.isActive();
    facts.libraryScanning = m_library.isScanning();
    facts.songs = m_library.audioTracks().size();
    facts.videos = m_library.nonAudioCount();
    // The secure list is fetched only in Secure Mode; outside it librarySummary() doesn't read
    // these fields.
    if (facts.secureActive) {
        facts.secureScanning = m_secure.isScanning();
        facts.secureTracks = m_secure.tracks();
    }
    m_librarySummary->setChipText(StatusBarText::librarySummary(facts));
    m_librarySummary->setSystemImage(m_library.tracks().isEmpty() ? OlvexSymbol("folder.badge.plus")
                                                                   : OlvexSymbol("music.note.house"));

    const std::optional<QString> summary = m_prepare.summary();
    m_prepareChip->setVisible(summary.has_value());
    if (summary)
        m_prepareChip->setChipText(*summary);
    m_serverChip->setVisible(m_server.isRunning());

    const bool ready = m_tools.isFFmpegReady();
    m_toolsChip->setChipText(QString::fromUtf8(ready ? StatusBarText::kToolsReadyText : StatusBarText::kToolsMissingText));
    m_toolsChip->setSystemImage(ready ? OlvexSymbol("checkmark.circle") : OlvexSymbol("arrow.down.circle"));
    m_toolsChip->setTint(ready ? OlvexTheme::textSecondary(this) : OlvexTheme::accent(this));
}

void StatusBarView::refreshSecureBadge()
{
    // The member is held as a QAbstractButton because SecureBadge is local to this source file.
    // The cast is valid because the constructor assigns nothing but a SecureBadge to it.
    auto* badge = static_cast<SecureBadge*>(m_secureBadge);
    badge->setActive(m_secure.isActive());
    badge->setToolTip(plainToolTip(StatusBarText::secureBadgeTooltip(m_secure.isActive(), m_secure.lastError())));
}

GoldShimmer* StatusBarView::secureShimmer() const
{
    return static_cast<SecureBadge*>(m_secureBadge)->shimmer();
}

void StatusBarView::openVideoWindow()
{
    // A window matches when its object name contains "video-player" or when it is the session's
    // own, and the loop stops at the first one. show() comes before raise() so that a hidden
    // window is brought up too; without a match nothing happens.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName().contains(QStringLiteral("video-player")) || window == m_video.window()) {
            window->show();
            window->raise();
            window->activateWindow();
            return;
        }
    }
}

QStringList StatusBarView::visibleChipTexts() const
{
    QStringList texts;
    for (OlvexStatusChip* chip : m_chipsInOrder) {
        // isVisibleTo(this) leaves the state of the bar's own window out of the answer, so the
        // list is also right before the bar is shown.
        if (chip->isVisibleTo(this))
            texts << chip->text();
    }
    return texts;
}

OlvexStatusChip* StatusBarView::chipWithText(const QString& text) const
{
    // Hidden chips are passed over even if their old text matches. Of equal texts the first in
    // creation order wins, so a playback problem is found before a library problem with the same
    // words.
    for (OlvexStatusChip* chip : m_chipsInOrder) {
        if (chip->isVisibleTo(this) && chip->text() == text)
            return chip;
    }
    return nullptr;
}

} // namespace varnel
