/*
 * Keeps the shown stretch of the timeline inside the file as the zoom or the playhead changes.
 */
#include "editor/EditorZoom.h"

#include <algorithm>

namespace varnel {

double EditorZoom::maxZoom(std::optional<double> length)
{
    if (!length)
        return 1;
    return std::max(1.0, std::min(*length * 0.5, 400.0));
}

double EditorZoom::span(double length, double zoom)
{
    return std::max(0.1, length) / zoom;
}

void EditorZoom::setZoom(std::optional<double> length, double wanted, double playhead)
{
    const double known = length.value_or(0);
    zoom = std::min(maxZoom(length), std::max(1.0, wanted));
    const double visible = span(known, zoom);
    // The file's end wins over centring: length 100, zoom 4 and playhead 90 show 25 seconds, and
    // the centred start 77.5 is cut to 75.
    viewStart = std::min(std::max(0.0, known - visible), std::max(0.0, playhead - visible / 2));
}

void EditorZoom::followPlayhead(double length, double playhead)
{
    if (zoom <= 1)
        return;
    const double visible = span(length, zoom);
    if (viewStart <= playhead && playhead <= viewStart + visible)
        return;
    // With the same length and zoom, playhead 50 gives start 47.5.
    viewStart = std::min(std::max(0.0, length - visible), std::max(0.0, playhead - 0.1 * visible));
}

} // namespace varnel
