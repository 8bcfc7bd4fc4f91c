#pragma once

#include <QString>

namespace varnel {

// The zoom slider's scale and the zoom label. The slider is logarithmic: 0 is the whole file,
// 1 the largest zoom, the middle its square root. Pure.
namespace EditorZoomScale {

inline constexpr double kZoomedAbove = 1.05;

// The slider position 0…1 of a zoom; 0 when the file can't be zoomed.
double sliderPosition(double zoom, double maxZoom);
// The zoom at a slider position.
double zoomAt(double position, double maxZoom);
// "Whole file" below 1.05; else the rounded zoom, "× · ", the shown span's time text, " wide".
QString label(double zoom, double length);
// The position slider shows from just above 1.05.
bool showsPosition(double zoom);

} // namespace EditorZoomScale
} // namespace varnel
