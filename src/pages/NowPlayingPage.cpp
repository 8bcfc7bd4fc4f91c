/*
 * Builds the page's three layouts once, stacks them, and from then on only chooses and updates
 * them. Changes of the hub or the bookmarks lead to refresh(), which reads the player and the hub
 * afresh, picks the layout and, for music, pushes the current values into the widgets. Because
 * this happens often, the slower steps compare with what is already shown and skip work that would
 * change nothing. User actions go the other way: the crossfade menu and the bookmark button call
 * the player directly.
 */
#include "pages/NowPlayingPage.h"

#include "pages/ArtworkView.h"
#include "pages/NowPlayingVideoLayout.h"
#include "pages/OneLineLabel.h"
#include "pages/RecentlyPlayedList.h"
#include "playback/BookmarksModel.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexDivider.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"
#include "sharedui/OlvexWrappedText.h"
#include "transport/VarnelTransport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace varnel {
namespace {

QIcon tintedIcon(const QString& symbol, double side, const QColor& tint)
{
    return QIcon(QPixmap::fromImage(olvex::OlvexIcons::render(symbol, QSizeF(side, side), tint, 2)));
}

// A problem in the danger colour, whole over as many centred lines as it needs.
olvex::OlvexWrappedText* makeProblemLine(int maximumWidth, QWidget* parent)
{
    // Starts hidden and takes no room in the column until showProblem gives it a text.
    auto* line = new olvex::OlvexWrappedText(parent);
    line->setFont(olvex::textStyleFont(olvex::OlvexTextStyle::caption));
    olvex::setTextColor(line, olvex::OlvexTheme::danger(parent));
    line->setAlignment(Qt::AlignHCenter);
    line->setMaximumWidth(maximumWidth);
    line->hide();
    return line;
}

// Shows `line` with `text`, or hides it when there is none.
void showProblem(olvex::OlvexWrappedText* line, const QString& text)
{
    // Both setters run only on a real change, so frequent refreshes don't lay the column out
    // again. isHidden() tells whether this line itself was hidden; isVisible() would also be false
    // while a parent is hidden, and the comparison would go wrong.
    if (line->text() != text)
        line->setText(text);
    if (line->isHidden() != text.isEmpty())
        line->setHidden(text.isEmpty());
}

// A line that ends in "…" where it is too long, the whole text in its tooltip.
OneLineLabel* oneLineLabel(const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new OneLineLabel(parent);
    label->setFont(font);
    olvex::setTextColor(label, color);
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(NowPlayingPage::kTransportMaxWidth);
    // The Ignored policy keeps a long title's width out of the layout, so the text is shortened
    // instead of the column growing wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

} // namespace

NowPlayingPage::NowPlayingPage(Models models, QWidget* parent)
    : QWidget(parent)
    , m_models(std::move(models))
{
    // The builders fill the member pointers that refresh() uses, so all three layouts must exist
    // before the signals are connected and the first refresh runs. Apart from the playlists, the
    // models are dereferenced here and must not be null.
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_music = buildMusicLayout();
    m_recentPage = buildRecentLayout();
    m_video = new NowPlayingVideoLayout(*m_models.video, *m_models.hub, *m_models.player, *m_models.library, *m_models.history,
                                        *m_models.secureLink, m_models.openHistory, m_models.recentActions, this);
    m_stack->addWidget(m_music);
    m_stack->addWidget(m_recentPage);
    m_stack->addWidget(m_video);

    connect(m_models.hub, &NowPlayingHub::changed, this, &NowPlayingPage::refresh);
    connect(m_models.bookmarks, &BookmarksModel::ledgerChanged, this, [this] {
        // Forgetting the id makes refreshMusic load the markers again although the track is the
        // same; without this a new bookmark would not show on the transport until the track
        // changed.
        m_markersTrackID.clear();
        refresh();
    });
    connect(m_models.bookmarks, &BookmarksModel::statusMessageChanged, this, &NowPlayingPage::refresh);
    refresh();
}

NowPlayingPage::Layout NowPlayingPage::chooseLayout(NowPlayingHubCore::Source source, bool hasCurrentTrack)
{
    // The video wins even while the music player still has a current track.
    if (source == NowPlayingHubCore::Source::Video)
        return Layout::Video;
    return hasCurrentTrack ? Layout::Music : Layout::RecentlyPlayed;
}

QString NowPlayingPage::crossfadeLabel(double seconds)
{
    // Only exactly zero counts as off. Other values lose their fraction rather than being rounded:
    // 6.9 gives "Crossfade 6s".
    if (seconds == 0)
        return QStringLiteral("Crossfade off");
    return QStringLiteral("Crossfade %1s").arg(static_cast<long long>(std::trunc(seconds)));
}

QString NowPlayingPage::crossfadeItemText(double seconds)
{
    // Cuts fractions as crossfadeLabel does, so the menu and the button name the same whole
    // number.
    if (seconds == 0)
        return QStringLiteral("Off");
    return QStringLiteral("%1 seconds").arg(static_cast<long long>(std::trunc(seconds)));
}

QWidget* NowPlayingPage::buildMusicLayout()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Where the page is too short for the column (a small window, problem texts under the
    // title) the column scrolls: nothing in it is squeezed over its neighbours.
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the column grow to the full height of the view, which gives the stretches something to
    // share; it scrolls only below its minimum height.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false); // the backdrop shows through
    auto* main = new QWidget(scroll);
    main->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(30, 10, 30, 10);
    column->setSpacing(18);
    // This stretch and the equal one at the end keep the column in the middle of a tall page.
    column->addStretch(1);
    m_artwork = new ArtworkView(*m_models.artwork, main);
    column->addWidget(m_artwork, 0, Qt::AlignHCenter);

    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    m_title = oneLineLabel(olvex::olvexFont(24, QFont::Bold, olvex::OlvexFontDesign::rounded), olvex::OlvexTheme::textPrimary(this), main);
    m_artist = oneLineLabel(olvex::olvexFont(15), olvex::OlvexTheme::textSecondary(this), main);
    titles->addWidget(m_title, 0, Qt::AlignHCenter);
    titles->addWidget(m_artist, 0, Qt::AlignHCenter);
    column->addLayout(titles);

    m_problem = makeProblemLine(420, main);
    column->addWidget(m_problem, 0, Qt::AlignHCenter);

    m_transport = new VarnelTransport(VarnelTransportSize::Page, *m_models.hub, *m_models.player, main);
    m_transport->setMaximumWidth(kTransportMaxWidth);
    // With the maximum above, the transport stays between 280 and 460 wide.
    m_transport->setMinimumWidth(280);
    column->addWidget(m_transport, 0, Qt::AlignHCenter);

    auto* options = new QHBoxLayout();
    options->setSpacing(14);
    options->addStretch(1);
    m_crossfade = new QToolButton(main);
    m_crossfade->setPopupMode(QToolButton::InstantPopup);
    m_crossfade->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_crossfade->setAutoRaise(true);
    m_crossfade->setFont(olvex::olvexFont(11));
    m_crossfade->setIconSize(QSize(11, 11));
    m_crossfade->setCursor(Qt::PointingHandCursor);
    auto* menu = new QMenu(m_crossfade);
    for (const double seconds : kCrossfadeChoices) {
        QAction* choice = menu->addAction(crossfadeItemText(seconds));
        choice->setCheckable(true);
        // The number is kept on the action so that refreshCrossfade can tell which choice to tick
        // without parsing its text.
        choice->setData(seconds);
        // Only the player is told; the button's label is read back from it in refreshCrossfade.
        connect(choice, &QAction::triggered, this, [this, seconds] { m_models.player->setCrossfadeSeconds(seconds); });
    }
    m_crossfade->setMenu(menu);
    options->addWidget(m_crossfade);

    m_bookmark = new QToolButton(main);
    m_bookmark->setAutoRaise(true);
    m_bookmark->setCursor(Qt::PointingHandCursor);
    m_bookmark->setIconSize(QSize(12, 12));
    m_bookmark->setIcon(tintedIcon(olvex::OlvexSymbol("bookmark.fill"), 12, olvex::OlvexTheme::accent(this)));
    // The Player menu binds Ctrl+B to the same action; a second binding here would make Qt
    // find the shortcut ambiguous and fire neither.
    m_bookmark->setToolTip(olvex::plainToolTip(QStringLiteral("Bookmark this moment (Ctrl+B) — find it in the Bookmarks workspace")));
    m_bookmark->setAccessibleName(QStringLiteral("Bookmark this moment"));
    m_bookmark->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_bookmark, &QToolButton::clicked, this, [this] { m_models.player->bookmarkCurrentPosition(); });
    options->addWidget(m_bookmark);
    options->addStretch(1);
    column->addLayout(options);
    m_bookmarksProblem = makeProblemLine(kTransportMaxWidth, main);
    column->addWidget(m_bookmarksProblem, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Set after the column has its layout and contents, as QScrollArea expects. The scroll area
    // then owns the widget.
    scroll->setWidget(main);
    m_column = scroll;
    // The stretch factor gives the column the spare width beside the Up Next pane.
    row->addWidget(scroll, 1);

    row->addWidget(olvex::olvexDivider(Qt::Vertical, 0.35, page));
    // The playlists go in as a pointer because they may be null, while the secure model is
    // dereferenced and must be there.
    m_upNext = new UpNextPane(*m_models.player, m_models.playlists, *m_models.secure, m_models.upNextHooks, page);
    row->addWidget(m_upNext);
    return page;
}

QWidget* NowPlayingPage::buildRecentLayout()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // The list is handed the models themselves, so refresh() has nothing to push into it; it only
    // brings this page to the front.
    m_recent = new RecentlyPlayedList(*m_models.library, *m_models.history, *m_models.secureLink, kRecentLimit,
                                      m_models.openHistory, m_models.recentActions, page);
    column->addWidget(m_recent);
    return page;
}

void NowPlayingPage::refresh()
{
    // Used only to choose the layout. With a track and any source but the video this gives Music;
    // with no track, RecentlyPlayed.
    const std::optional<Track> current = m_models.player->currentTrack();
    m_layout = chooseLayout(m_models.hub->core().source(), current.has_value());
    QWidget* shown = m_layout == Layout::Music ? m_music : m_layout == Layout::Video ? static_cast<QWidget*>(m_video) : m_recentPage;
    // Ticks of the position arrive here too, so the stack is touched only when the layout really
    // changes.
    if (m_stack->currentWidget() != shown)
        m_stack->setCurrentWidget(shown);
    if (m_layout == Layout::Music)
        refreshMusic();
}

void NowPlayingPage::refreshMusic()
{
    PlayerModel& player = *m_models.player;
    const Track* track = player.queue().current();
    // The layout was chosen from currentTrack(), while this pointer comes from the queue, so it is
    // checked before use.
    if (!track)
        return;
    m_artwork->setTrack(*track);
    m_title->setLine(track->title);
    // Both values go into one arg() call. With two chained calls, an artist name containing "%2"
    // would be taken for the album's place.
    m_artist->setLine(QStringLiteral("%1 — %2").arg(track->artist, track->album));
    // No problem becomes an empty text, which hides the line.
    showProblem(m_problem, player.problem().value_or(QString()));
    showProblem(m_bookmarksProblem, m_models.bookmarks->statusMessage());
    // Markers change with the track or the bookmarks, not with the position.
    if (m_markersTrackID != track->id) {
        m_markersTrackID = track->id;
        // Reached on a new track or after the ledger handler cleared the id, so position ticks
        // don't ask the bookmarks for markers.
        m_transport->setMarkers(m_models.bookmarks->markerPositions(track->id));
    }
    refreshCrossfade();
}

void NowPlayingPage::refreshCrossfade()
{
    const double seconds = m_models.player->crossfadeSeconds();
    const QString label = crossfadeLabel(seconds);
    // The label shown serves as the record of the last update, which spares the icon and style
    // sheet on each tick. A new button has no text, so the first call always goes through.
    if (m_crossfade->text() == label)
        return;
    const QColor tint = seconds != 0 ? olvex::OlvexTheme::accent(this) : olvex::OlvexTheme::textSecondary(this);
    m_crossfade->setText(label);
    m_crossfade->setIcon(tintedIcon(olvex::OlvexSymbol("point.3.filled.connected.trianglepath.dotted"), 11, tint));
    // HexArgb keeps the tint's alpha, which the plain colour name would drop. The second rule
    // removes the arrow Qt draws on buttons with a menu.
    m_crossfade->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }"
                                              "QToolButton::menu-indicator { image: none; }")
                                   .arg(tint.name(QColor::HexArgb)));
    // Compares with the exact number stored when the menu was built, so a value that isn't among
    // the choices, such as 5, ticks none.
    for (QAction* choice : m_crossfade->menu()->actions())
        choice->setChecked(choice->data().toDouble() == seconds);
}

QString NowPlayingPage::titleText() const { return m_title->text(); }
QString NowPlayingPage::artistText() const { return m_artist->text(); }
// Visibility is judged up to this page only: the text is reported even before the page is on
// screen, but not while another layout covers the music one.
QString NowPlayingPage::problemText() const { return m_problem->isVisibleTo(this) ? m_problem->text() : QString(); }
QString NowPlayingPage::bookmarksProblemText() const
{
    // Follows the same rule as problemText, so a failed save is reported only while the music
    // layout is the one chosen.
    return m_bookmarksProblem->isVisibleTo(this) ? m_bookmarksProblem->text() : QString();
}

void NowPlayingPage::paintEvent(QPaintEvent*)
{
    // Painted beneath the child widgets; it shows through the column because the scroll area's
    // viewport and its content don't fill their backgrounds.
    QPainter painter(this);
    olvex::OlvexBackdrop::paint(painter, rect(), this);
}

} // namespace varnel
