/*
 * Turns the queue's zero-based index into a one-based text: index 2 among 12 items gives "3 of
 * 12".
 */
#include "pages/NowPlayingVideoSource.h"

namespace varnel {

std::optional<QString> queuePositionText(const PlaybackQueue<Track>& queue)
{
    if (!queue.currentIndex || queue.count() <= 1)
        return std::nullopt;
    return QStringLiteral("%1 of %2").arg(*queue.currentIndex + 1).arg(queue.count());
}

} // namespace varnel
