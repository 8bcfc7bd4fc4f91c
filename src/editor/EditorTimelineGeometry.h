#pragma once

namespace varnel {

// Where times sit on the editor's timeline area and what of them is drawn. Pure; widths and
// positions in logical pixels from the area's left edge, times in seconds.
struct EditorTimelineGeometry {
    double areaWidth = 1;
    double handleWidth = 12;
    double duration = 0.1;     // the clip's length, at least 0.1
    double visibleStart = 0;   // the first shown second
    double visibleSpan = 0.1;  // the shown seconds

    // The strip's width between the two handle margins, at least 1.
    double usableWidth() const;
    // The x of a time; times outside the shown stretch sit at the nearer end.
    double xOf(double time) const;
    // The time under an x, within 0…duration (beyond the shown stretch when zoomed).
    double timeAt(double x) const;
    // A split marker is drawn within 3 % of the span past either end.
    bool showsMarker(double time) const;
    // The playhead is drawn within 1 % of the span past either end.
    bool showsPlayhead(double time) const;
    // A marker's bubble centre, kept 34 px inside the area's ends.
    double bubbleCentre(double x) const;
};

} // namespace varnel
