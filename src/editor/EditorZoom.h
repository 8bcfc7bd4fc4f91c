#pragma once

#include <optional>

namespace varnel {

// The zoom of the editor's timeline: 1 shows the whole file; the visible span is
// max(0.1, length) ÷ zoom seconds starting at viewStart. A plain value; the timeline also
// writes both fields directly while the user pans.
struct EditorZoom {
    double zoom = 1;
    double viewStart = 0; // seconds

    bool operator==(const EditorZoom&) const = default;

    // Half the length in seconds, within 1…400; 1 while the length is unknown (nothing).
    static double maxZoom(std::optional<double> length);
    static double span(double length, double zoom);

    // Clamps `zoom` into 1…maxZoom and centres the window on the playhead, inside the file.
    void setZoom(std::optional<double> length, double zoom, double playhead);
    // When zoomed and the playhead leaves the window, brings it to a tenth from the left edge.
    void followPlayhead(double length, double playhead);
};

} // namespace varnel
