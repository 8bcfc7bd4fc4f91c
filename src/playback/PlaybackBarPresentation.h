#pragma once

#include "playback/NowPlayingHubCore.h"
#include "playback/PlaybackPresentation.h"

namespace varnel {

// How a playback bar shows what plays. Pure decision from the hub's source and the video
// presentation. Any thread.
enum class PlaybackBarPresentation { Thumbnail, ThumbnailWithSeparateWindowChip, Plain };

PlaybackBarPresentation decidePlaybackBar(NowPlayingHubCore::Source source, const PlaybackPresentation& video);
bool showsThumbnail(PlaybackBarPresentation presentation);
bool showsSeparateWindowChip(PlaybackBarPresentation presentation);

} // namespace varnel
