/*
 * Converts between seconds and x positions on a strip that lies between two handle margins. xOf()
 * pins a time to the shown stretch, while timeAt() carries on past it up to the ends of the clip,
 * so they undo each other only inside that stretch.
 */
#include "editor/EditorTimelineGeometry.h"

#include <algorithm>

namespace varnel {

namespace {
constexpr double kMarkerSlack = 0.03;
constexpr double kPlayheadSlack = 0.01;
constexpr double kBubbleInset = 34;
} // namespace

double EditorTimelineGeometry::usableWidth() const
{
    return std::max(1.0, areaWidth - 2 * handleWidth);
}

double EditorTimelineGeometry::xOf(double time) const
{
    // Needs a non-zero visibleSpan. With width 400, handles 12, start 10 and span 20, time 15 is
    // 0.25 of 376, so x is 106.
    const double fraction = std::clamp((time - visibleStart) / visibleSpan, 0.0, 1.0);
    return handleWidth + fraction * usableWidth();
}

double EditorTimelineGeometry::timeAt(double x) const
{
    return std::clamp(visibleStart + visibleSpan * (x - handleWidth) / usableWidth(), 0.0, duration);
}

bool EditorTimelineGeometry::showsMarker(double time) const
{
    return visibleStart - kMarkerSlack * visibleSpan <= time && time <= visibleStart + (1 + kMarkerSlack) * visibleSpan;
}

bool EditorTimelineGeometry::showsPlayhead(double time) const
{
    return visibleStart - kPlayheadSlack * visibleSpan <= time
        && time <= visibleStart + (1 + kPlayheadSlack) * visibleSpan;
}

double EditorTimelineGeometry::bubbleCentre(double x) const
{
    // Narrow areas keep the bubble at the middle rather than inverting the bounds.
    const double low = std::min(kBubbleInset, areaWidth / 2);
    // The inner max keeps the upper bound from falling below low, which std::clamp requires: at
    // width 50 both are 25.
    return std::clamp(x, low, std::max(low, areaWidth - kBubbleInset));
}

} // namespace varnel
