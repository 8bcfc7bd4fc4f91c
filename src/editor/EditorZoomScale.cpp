/*
 * Converts between zoom and slider position by logarithm and power, so equal slider steps multiply
 * the zoom equally: with a largest zoom of 400, position 0.5 is zoom 20.
 */
#include "editor/EditorZoomScale.h"

#include "editor/EditorTimeText.h"
#include "editor/EditorZoom.h"

#include <cmath>

namespace varnel::EditorZoomScale {

double sliderPosition(double zoom, double maxZoom)
{
    // At 1 the logarithm below would be 0 and the division meaningless.
    if (!(maxZoom > 1))
        return 0;
    return std::log(zoom) / std::log(maxZoom);
}

double zoomAt(double position, double maxZoom)
{
    return std::pow(maxZoom, position);
}

QString label(double zoom, double length)
{
    if (zoom < kZoomedAbove)
        return QStringLiteral("Whole file");
    return QStringLiteral("%1× · %2 wide")
        .arg(std::llround(zoom))
        .arg(editorTimeText(EditorZoom::span(length, zoom)));
}

bool showsPosition(double zoom)
{
    return zoom > kZoomedAbove;
}

} // namespace varnel::EditorZoomScale
