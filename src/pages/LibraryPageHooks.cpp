/*
 * Connects the library pages' play requests to the player, and sends a batch to the music player
 * or the video session according to its kind.
 */
#include "pages/LibraryPageHooks.h"

#include "playback/PlayerModel.h"

namespace varnel {

MusicActions MusicActions::of(PlayerModel& player)
{
    // The lambdas hold the player by reference, so it must outlive every copy of the returned
    // actions.
    MusicActions actions;
    actions.play = [&player](const std::vector<Track>& tracks, qint64 startIndex) { player.play(tracks, startIndex); };
    actions.playNext = [&player](const Track& track) { player.playNext(track); };
    actions.addToQueue = [&player](const Track& track) { player.addToQueue(track); };
    return actions;
}

void playBatch(const PlayBatch& batch, qsizetype index, const MusicActions& music, const VideoPlay& playVideo)
{
    if (index < 0 || index >= batch.tracks.size())
        return;
    if (!batch.isVideo) {
        if (music.play)
            music.play(std::vector<Track>(batch.tracks.cbegin(), batch.tracks.cend()), index);
    } else if (playVideo) {
        playVideo(batch.tracks.at(index), batch.tracks);
    }
}

} // namespace varnel
