/*
 * Lays out the video form of the page and keeps one of five stacked cards in front. refresh() is
 * the path for state: it reads the video source, lets the pure chooseCard() reduce the answers to
 * a Card, then updates that card and makes it current. The source's changed() signal drives it.
 * The layout keeps references to the source and models, so they must outlive it.
 */
#include "pages/NowPlayingVideoLayout.h"

#include "pages/NowPlayingVideoSource.h"
#include "pages/NowPlayingPage.h"
#include "pages/RecentlyPlayedList.h"
#include "pages/VideoUpNextPane.h"
#include "sharedui/OlvexDivider.h"
#include "transport/VarnelTransport.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace varnel {

VideoPictureCard::VideoPictureCard(NowPlayingVideoSource& video, QWidget* parent)
    : AspectCard(Fill::Background, true, parent)
    , m_video(video)
{
    // The surface is requested once, without a parent. A source with no session may return null,
    // and then no content is set.
    if (QWidget* surface = video.createSurface(nullptr))
        setContent(surface);
    m_chip = new VideoPresentationChip(this);
    refresh();
}

void VideoPictureCard::refresh()
{
    m_chip->setPresentation(m_video.presentation());
    // Keeps the chip above its sibling widgets in the card, the surface included.
    m_chip->raise();
}

void VideoPictureCard::resizeEvent(QResizeEvent* event)
{
    AspectCard::resizeEvent(event);
    // The chip is placed by hand, so each resize must move it, after the base class has handled
    // the event.
    m_chip->move(cardRect().topLeft());
}

NowPlayingVideoLayout::NowPlayingVideoLayout(NowPlayingVideoSource& video, NowPlayingHub& hub, PlayerModel& player,
                                             LibraryModel& library, HistoryModel& history, SecureModeLink& secure,
                                             std::function<void()> openHistory,
                                             RecentlyPlayedList::Actions recentActions, QWidget* parent)
    : QWidget(parent)
    , m_video(video)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(30, 10, 30, 10);
    column->setSpacing(18);
    m_cards = new QStackedWidget(main);
    m_picture = new VideoPictureCard(video, m_cards);
    m_preparing = new VideoPreparingCard(m_cards);
    m_failure = new VideoFailureCard(m_cards);
    // Passing openHistory matters beyond the click: a list with that callback offers "See all" in
    // its header instead of "Clear".
    m_recent = new RecentlyPlayedList(library, history, secure, NowPlayingPage::kRecentLimit, std::move(openHistory),
                                      std::move(recentActions), m_cards);
    // The stack sizes its pages to fill it, so the away card sits in a holder whose stretches keep
    // it centred.
    m_awayHolder = new QWidget(m_cards);
    auto* awayColumn = new QVBoxLayout(m_awayHolder);
    m_away = new VideoAwayCard(video, m_awayHolder);
    awayColumn->addStretch(1);
    awayColumn->addWidget(m_away, 0, Qt::AlignHCenter);
    awayColumn->addStretch(1);
    for (QWidget* card : {static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_preparing), static_cast<QWidget*>(m_failure),
                          static_cast<QWidget*>(m_recent), m_awayHolder})
        m_cards->addWidget(card);
    column->addWidget(m_cards, 1);

    m_transport = new VarnelTransport(VarnelTransportSize::Page, hub, player, main);
    m_transport->setMaximumWidth(460);
    m_transport->setMinimumWidth(280);
    column->addWidget(m_transport, 0, Qt::AlignHCenter);
    row->addWidget(main, 1);

    row->addWidget(olvex::olvexDivider(Qt::Vertical, 0.35, this));
    m_upNext = new VideoUpNextPane(video, this);
    row->addWidget(m_upNext);

    connect(&video, &NowPlayingVideoSource::changed, this, &NowPlayingVideoLayout::refresh);
    // Must come after the cards exist, since it updates one of them; it picks the first card
    // without waiting for a signal.
    refresh();
}

// The order of the tests is the priority. A picture shown elsewhere wins over everything, and a
// loaded player hides a problem: inline with both a player and a problem gives Picture, while
// inline with only a problem gives Failure.
NowPlayingVideoLayout::Card NowPlayingVideoLayout::chooseCard(const PlaybackPresentation& presentation, bool hasPlayer,
                                                              bool isPreparing, bool hasProblem)
{
    if (!presentation.isInline())
        return Card::Away;
    if (hasPlayer)
        return Card::Picture;
    if (isPreparing)
        return Card::Preparing;
    if (hasProblem)
        return Card::Failure;
    return Card::RecentlyPlayed;
}

void NowPlayingVideoLayout::refresh()
{
    // Only the chosen card is updated, before it comes to the front; the others catch up when they
    // are next chosen.
    m_card = chooseCard(m_video.presentation(), m_video.hasPlayer(), m_video.isPreparing(), m_video.problem().has_value());
    switch (m_card) {
    case Card::Picture:
        m_picture->refresh();
        m_cards->setCurrentWidget(m_picture);
        break;
    case Card::Preparing:
        m_preparing->refresh(m_video);
        m_cards->setCurrentWidget(m_preparing);
        break;
    case Card::Failure:
        m_failure->refresh(m_video);
        m_cards->setCurrentWidget(m_failure);
        break;
    case Card::RecentlyPlayed:
        // No refresh call here: the list follows its own models' signals.
        m_cards->setCurrentWidget(m_recent);
        break;
    case Card::Away:
        m_away->refresh();
        m_cards->setCurrentWidget(m_awayHolder);
        break;
    }
}

} // namespace varnel
