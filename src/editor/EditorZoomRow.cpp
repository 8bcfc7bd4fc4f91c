/*
 * Two sliders edit the zoom and the start of the shown stretch, and a label describes the result.
 * A user's move runs zoomMoved() or positionMoved(), which turn the integer slider value into a
 * zoom or a time and write it to the model. sync() goes the other way, from the model to the
 * widgets, with the sliders' signals blocked so that the two directions don't feed each other.
 * Nothing is cached here: each call reads the model again.
 */
#include "editor/EditorZoomRow.h"

#include "editor/EditorModel.h"
#include "editor/EditorPreview.h"
#include "editor/EditorZoomScale.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace varnel {
namespace {

constexpr int kSymbolSize = 14;
constexpr int kLabelWidth = 110;
constexpr int kPositionRoom = 18;

QLabel* symbolLabel(const QString& symbol, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const qreal ratio = parent->devicePixelRatioF();
    label->setPixmap(QPixmap::fromImage(olvex::OlvexIcons::render(
        symbol, QSizeF(kSymbolSize, kSymbolSize), olvex::OlvexTheme::textSecondary(parent), ratio)));
    return label;
}

} // namespace

EditorZoomRow::EditorZoomRow(EditorModel& model, EditorPreview& preview, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_preview(preview)
{
    setObjectName(QStringLiteral("editor-zoom-row"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    column->addLayout(row);

    row->addWidget(symbolLabel(olvex::OlvexSymbol("minus.magnifyingglass"), this));
    m_zoom = new QSlider(Qt::Horizontal, this);
    m_zoom->setObjectName(QStringLiteral("editor-zoom-slider"));
    m_zoom->setAccessibleName(QStringLiteral("Timeline zoom"));
    m_zoom->setRange(0, kZoomSteps);
    row->addWidget(m_zoom, 1);
    row->addWidget(symbolLabel(olvex::OlvexSymbol("plus.magnifyingglass"), this));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("editor-zoom-label"));
    m_label->setFont(olvex::withTabularDigits(olvex::olvexFont(11)));
    // The text changes while the zoom slider is dragged. The minimum width and the equal-width
    // digits keep the slider beside it from changing size as long as the text fits.
    m_label->setMinimumWidth(kLabelWidth);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, olvex::OlvexTheme::textSecondary(this));
    m_label->setPalette(palette);
    row->addWidget(m_label);

    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setObjectName(QStringLiteral("editor-position-slider"));
    m_position->setAccessibleName(QStringLiteral("Timeline position"));
    m_position->setFixedHeight(kPositionRoom);
    column->addWidget(m_position);

    connect(m_zoom, &QSlider::valueChanged, this, &EditorZoomRow::zoomMoved);
    connect(m_position, &QSlider::valueChanged, this, &EditorZoomRow::positionMoved);
    sync();
}

void EditorZoomRow::sync()
{
    const double maxZoom = m_model.maxZoom();
    const double zoom = m_model.zoom();
    const double length = m_model.currentInfo().duration;
    // A largest zoom of 1 leaves nothing to adjust, so the whole row is disabled then, as it is
    // without a current clip.
    setEnabled(m_model.current().has_value() && maxZoom > 1);
    {
        // Unblocked, setValue() would call zoomMoved(), which would write a zoom rounded to a
        // slider step back to the model.
        const QSignalBlocker blocker(m_zoom);
        // With a largest zoom of 100, zoom 10 lies at 0.5 and so at step 500.
        m_zoom->setValue(int(std::lround(EditorZoomScale::sliderPosition(zoom, maxZoom) * kZoomSteps)));
    }
    m_label->setText(EditorZoomScale::label(zoom, length));
    const bool panning = EditorZoomScale::showsPosition(zoom);
    m_position->setVisible(panning);
    if (panning) {
        const double shown = std::max(0.1, length) / zoom;
        // Length 100 at zoom 4 shows 25 seconds, so the last start is 75 and the range 0 to 7500.
        // The outer floor of 0.1 keeps at least 10 steps in the range.
        const double last = std::max(0.1, std::max(0.1, length) - shown);
        // Taken before setRange(), because a shrinking range can move the value and emit
        // valueChanged too.
        const QSignalBlocker blocker(m_position);
        m_position->setRange(0, int(std::lround(last * kPositionStepsPerSecond)));
        m_position->setValue(int(std::lround(m_model.viewStart() * kPositionStepsPerSecond)));
    }
}

void EditorZoomRow::zoomMoved(int value)
{
    const double maxZoom = m_model.maxZoom();
    m_model.setZoom(EditorZoomScale::zoomAt(double(value) / kZoomSteps, maxZoom), m_preview.elapsed());
}

void EditorZoomRow::positionMoved(int value)
{
    // The clip's own length here, not raised to 0.1: a zero length pins the start at 0.
    const double length = m_model.currentInfo().duration;
    const double zoom = m_model.zoom();
    // The floor at 0 also keeps the clamp's bounds in order: a clip of 0.05 seconds at zoom 1
    // would otherwise give -0.05.
    const double last = std::max(0.0, length - std::max(0.1, length) / zoom);
    const double start = std::clamp(double(value) / kPositionStepsPerSecond, 0.0, last);
    m_model.setZoomWindow(zoom, start);
}

} // namespace varnel
