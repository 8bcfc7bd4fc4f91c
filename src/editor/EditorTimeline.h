#pragma once

#include "editor/EditorTimelineGeometry.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace varnel {

class EditorFilmstrip;
class EditorModel;
class EditorPreview;
class EditorTimelineArea;
class EditorZoomRow;

// The editor's time strip under the preview: the filmstrip, the playhead, and by mode the trim
// range with its handles (Trim) or the split points (Split), with the zoom row and the model's
// notice under it in Split mode. It keeps no state of its own: trim, split points and zoom live
// in the model, the position in the preview; it reacts to their changes (a new file resets the
// zoom, a zoom or pan refreshes the filmstrip, a pause moves an armed split point).
class EditorTimeline : public QWidget {
public:
    struct Sizes { int stripHeight = 46; int bubbleHeight = 18; int handleWidth = 12; };
    // The filmstrip's frame count for a run.
    static constexpr int kFrameCount = 12;

    EditorTimeline(EditorModel& model, EditorPreview& preview, EditorFilmstrip& strip, Sizes sizes,
                   QWidget* parent = nullptr);
    ~EditorTimeline() override;

    // The current clip's length, at least 0.1 s.
    double duration() const;
    // The shown stretch: zoomed in Split mode only, the whole file otherwise.
    double visibleStart() const;
    double visibleSpan() const;
    EditorTimelineGeometry geometry(double areaWidth) const;

    // Sets the filmstrip's window to the shown stretch and samples it once the user pauses.
    void refreshFilmstrip();
    // Sets the preview's position at once, then seeks the player exactly there.
    void seekExactly(double seconds);
    // The accessibility action: a split point at the playhead, without seeking.
    void addSplitAtPlayhead();

private:
    void modelChanged();
    void previewChanged();
    void playbackStopped();
    void updateRows();

    EditorModel& m_model;
    EditorPreview& m_preview;
    EditorFilmstrip& m_strip;
    Sizes m_sizes;
    EditorTimelineArea* m_area = nullptr;
    EditorZoomRow* m_zoomRow = nullptr;
    QLabel* m_notice = nullptr;
    // What the reactions compare against: the last seen current file, zoom, start and playing.
    std::optional<QString> m_current;
    double m_zoom = 1;
    double m_viewStart = 0;
    bool m_wasPlaying = false;
};

} // namespace varnel
