/*
 * Picks the look of the playback bar: sources other than video get the plain one, and video adds
 * the chip whenever its picture is not inline, full screen included.
 */
#include "playback/PlaybackBarPresentation.h"

namespace varnel {

PlaybackBarPresentation decidePlaybackBar(NowPlayingHubCore::Source source, const PlaybackPresentation& video)
{
    if (source != NowPlayingHubCore::Source::Video)
        return PlaybackBarPresentation::Plain;
    return video.isInline() ? PlaybackBarPresentation::Thumbnail : PlaybackBarPresentation::ThumbnailWithSeparateWindowChip;
}

bool showsThumbnail(PlaybackBarPresentation presentation)
{
    return presentation != PlaybackBarPresentation::Plain;
}

bool showsSeparateWindowChip(PlaybackBarPresentation presentation)
{
    return presentation == PlaybackBarPresentation::ThumbnailWithSeparateWindowChip;
}

} // namespace varnel
