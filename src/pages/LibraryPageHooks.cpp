#include "pages/LibraryPageHooks.h"

#include "playback/PlayerModel.h"

namespace varnel {

MusicActions MusicActions::of(PlayerModel& player)
{
    MusicActions actions;
    actions.play = [&player](const std::vector<Track>& tracks, qint64 startIndex) { player.play(tracks, startIndex); };
    actions.playNext = [&player](const Track& track) { player.playNext(track); };
    actions.addToQueue = [&player](const Track& track) { player.addToQueue(track); };
    return actions;
}

} // namespace varnel
