#pragma once

#include "editor/EditorMode.h"
#include "editor/EditorTimeline.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>

#include <optional>
#include <utility>

namespace varnel {

// The timeline's drawn strip and its pointer handling: scrubbing, trim handles, split clicks
// and split grips. Frames are scaled to their cells once per list (and per cell size) and
// bubbles rendered once per text, so a paint only copies images.
class EditorTimelineArea : public QWidget {
public:
    EditorTimelineArea(EditorTimeline& timeline, EditorModel& model, EditorPreview& preview, EditorFilmstrip& strip,
                       EditorTimeline::Sizes sizes, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Target { Area, TrimStart, TrimEnd, Grip };
    struct Drag {
        Target target = Target::Area;
        qsizetype index = 0; // the split point of a grip
        double pressX = 0;
    };

    EditorTimelineGeometry geometry() const;
    QRectF stripRect() const;
    // Front to back: the trim handles (Trim), the grips of shown split points (Split), else the area.
    Drag hit(QPointF point) const;
    std::optional<qsizetype> gripAt(QPointF point) const;
    void dragTo(const Drag& drag, double x);

    // What the scene shows apart from the playhead; a paint redraws the scene when it differs.
    struct SceneKey {
        EditorMode mode = EditorMode::Video;
        QList<double> cuts;
        std::optional<std::pair<double, double>> trim;
        double visibleStart = 0;
        double visibleSpan = 0;
        QSize size;
        qreal ratio = 1;
        int framesSerial = 0;
        bool operator==(const SceneKey&) const = default;
    };

    // The filmstrip row, composed once per frame list and row size.
    const QImage& stripImage(QSize size, qreal ratio);
    // The strip with the trim overlay or the split markers, drawn once per SceneKey.
    const QImage& scene(const EditorTimelineGeometry& geometry, qreal ratio);
    void paintTrim(QPainter& painter, const EditorTimelineGeometry& geometry);
    void paintSplits(QPainter& painter, const EditorTimelineGeometry& geometry);
    void paintBubble(QPainter& painter, const QString& text, double centreX);
    const QImage& bubble(const QString& text, qreal ratio);
    // A capsule with its soft shadow, `width` wide and stripHeight + 6 high.
    const QImage& capsule(double width, const QColor& fill, qreal ratio);

    EditorTimeline& m_timeline;
    EditorModel& m_model;
    EditorPreview& m_preview;
    EditorFilmstrip& m_strip;
    EditorTimeline::Sizes m_sizes;
    std::optional<Drag> m_drag;
    // Drawn once and copied by each paint; the strip image is dropped when the frames change.
    QImage m_stripImage;
    QImage m_scene;
    std::optional<SceneKey> m_sceneKey;
    int m_framesSerial = 0;
    QHash<QString, QImage> m_bubbles;
    QHash<QString, QImage> m_capsules;
};

} // namespace varnel
