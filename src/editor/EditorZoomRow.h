#pragma once

#include <QWidget>

class QLabel;
class QSlider;

namespace varnel {

class EditorModel;
class EditorPreview;

// The row under the Split-mode timeline: a logarithmic zoom slider from the whole file to the
// largest zoom, the zoom label, and, while zoomed, the position slider that pans the shown
// stretch. Both write the model; the row follows the model's changes.
class EditorZoomRow : public QWidget {
public:
    // Slider steps over 0…1 for the zoom, and per second for the position.
    static constexpr int kZoomSteps = 1000;
    static constexpr int kPositionStepsPerSecond = 100;

    EditorZoomRow(EditorModel& model, EditorPreview& preview, QWidget* parent = nullptr);

    // Reads the zoom, the start and the clip's length again.
    void sync();

private:
    void zoomMoved(int value);
    void positionMoved(int value);

    EditorModel& m_model;
    EditorPreview& m_preview;
    QSlider* m_zoom = nullptr;
    QLabel* m_label = nullptr;
    QSlider* m_position = nullptr;
};

} // namespace varnel
