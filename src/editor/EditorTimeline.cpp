/*
 * Joins the model, the preview and the filmstrip in one widget and keeps them in step, while the
 * area child paints and handles the pointer. Model and preview changes arrive through modelChanged
 * and previewChanged, which end by bringing the rows up to date; the playhead tick takes a shorter
 * path that leaves the rows alone. The remembered file, zoom, start and playing state only tell
 * what differs from the last signal. They are updated before any reaction runs, because a reaction
 * can make the same signal fire again.
 */
#include "editor/EditorTimeline.h"

#include "editor/EditorFilmstrip.h"
#include "editor/EditorModel.h"
#include "editor/EditorPreview.h"
#include "editor/EditorTimeText.h"
#include "editor/EditorTimelineArea.h"
#include "editor/EditorZoomRow.h"
#include "sharedui/OlvexTheme.h"

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace varnel {
namespace {

// The sampled window becomes the whole file when it misses less than this of it.
constexpr double kWholeFileSlack = 0.01;
// A stop this close to the clip's end is the end of the stream, not the user's pause.
constexpr double kEndOfStreamSlack = 0.05;

// Only the default branch reads elapsed: in Split and Trim mode the description tells the cuts or
// the kept range and doesn't follow the playhead. Trim mode without a range gives an empty string.
QString accessibleValue(const EditorModel& model, double elapsed)
{
    switch (model.mode()) {
    case EditorMode::Split: {
        if (model.cuts().isEmpty())
            return QStringLiteral("No split points");
        QStringList times;
        for (const double cut : model.cuts())
            times << editorTimeText(cut);
        return QStringLiteral("Split points at ") + times.join(QStringLiteral(", "));
    }
    case EditorMode::Trim:
        if (!model.trim())
            return {};
        return QStringLiteral("Keeps %1 to %2")
            .arg(editorTimeText(model.trim()->first), editorTimeText(model.trim()->second));
    default:
        return QStringLiteral("At ") + editorTimeText(elapsed);
    }
}

} // namespace

// Model, preview and strip are held by reference and not owned, so they must outlive this widget.
// The remembered values start from the model's present state; otherwise the first change signal
// would pass for a new file and reset the zoom.
EditorTimeline::EditorTimeline(EditorModel& model, EditorPreview& preview, EditorFilmstrip& strip, Sizes sizes,
                               QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_preview(preview)
    , m_strip(strip)
    , m_sizes(sizes)
    , m_current(model.current())
    , m_zoom(model.zoom())
    , m_viewStart(model.viewStart())
    , m_wasPlaying(preview.isPlaying())
{
    setObjectName(QStringLiteral("editor-timeline"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    m_area = new EditorTimelineArea(*this, model, preview, strip, sizes, this);
    stack->addWidget(m_area);
    m_zoomRow = new EditorZoomRow(model, preview, this);
    stack->addWidget(m_zoomRow);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("editor-timeline-notice"));
    m_notice->setFont(olvex::olvexFont(11));
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText, olvex::OlvexTheme::warning(this));
    m_notice->setPalette(palette);
    m_notice->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_notice);

    auto* addAtPlayhead = new QAction(QStringLiteral("Add split point at playhead"), m_area);
    connect(addAtPlayhead, &QAction::triggered, this, &EditorTimeline::addSplitAtPlayhead);
    m_area->addAction(addAtPlayhead);

    connect(&model, &EditorModel::changed, this, &EditorTimeline::modelChanged);
    connect(&preview, &EditorPreview::changed, this, &EditorTimeline::previewChanged);
    // Ticks many times a second while playing: only the playhead moves. A view that follows it
    // changes the model, which brings the rows up to date.
    connect(&preview, &EditorPreview::elapsedChanged, this, [this](double seconds) {
        if (m_model.mode() == EditorMode::Split)
            m_model.followPlayhead(seconds);
        m_area->setAccessibleDescription(accessibleValue(m_model, seconds));
        m_area->update();
    });
    // The end of the stream pauses the player; that pause must not move an armed split point.
    connect(&preview.player(), &media::Player::endOfItem, this, [this] {
        // A pause that arrives before this signal is covered by the end check in playbackStopped.
        if (m_model.armedPart())
            m_model.setArmedPart(std::nullopt);
    });
    updateRows();
}

EditorTimeline::~EditorTimeline() = default;

double EditorTimeline::duration() const
{
    // std::max returns its first argument when the second is NaN, so a zero, negative or NaN
    // length gives 0.1 too.
    return std::max(0.1, m_model.currentInfo().duration);
}

double EditorTimeline::visibleStart() const
{
    return m_model.mode() == EditorMode::Split ? m_model.viewStart() : 0;
}

double EditorTimeline::visibleSpan() const
{
    // Zoom divides the length: a 60 s clip at zoom 4 shows 15 s.
    return m_model.mode() == EditorMode::Split ? duration() / m_model.zoom() : duration();
}

EditorTimelineGeometry EditorTimeline::geometry(double areaWidth) const
{
    return {areaWidth, double(m_sizes.handleWidth), duration(), visibleStart(), visibleSpan()};
}

void EditorTimeline::refreshFilmstrip()
{
    if (!m_strip.loaded())
        return;
    const double start = visibleStart();
    const double span = visibleSpan();
    // No window stands for the whole file. A 60 s clip at zoom 4 starting at 20 s asks for 20 to
    // 35 s; at zoom 1 the span equals the length and the window stays unset.
    std::optional<EditorFilmstrip::Window> window;
    if (span < duration() - kWholeFileSlack)
        window = EditorFilmstrip::Window{start, start + span};
    m_strip.refreshWindow(window, kFrameCount);
}

void EditorTimeline::seekExactly(double seconds)
{
    // The preview gets the time as given, the player the nearest step: 1.2345 s is 740.7 steps, so
    // it seeks to 741 / 600 = 1.235 s.
    m_preview.setElapsed(seconds);
    // The player works in 1/600 s steps.
    m_preview.player().seek(seconds <= 0 ? 0 : std::round(seconds * 600) / 600);
}

void EditorTimeline::addSplitAtPlayhead()
{
    m_model.addSplit(m_preview.elapsed());
}

void EditorTimeline::modelChanged()
{
    // Each reaction may change the model again; the remembered values are updated first.
    if (m_model.current() != m_current) {
        m_current = m_model.current();
        m_model.resetZoom();
        return; // resetZoom's own change ran the rest
    }
    if (m_model.zoom() != m_zoom || m_model.viewStart() != m_viewStart) {
        m_zoom = m_model.zoom();
        m_viewStart = m_model.viewStart();
        refreshFilmstrip();
    }
    updateRows();
}

void EditorTimeline::previewChanged()
{
    const bool playing = m_preview.isPlaying();
    const bool stopped = m_wasPlaying && !playing;
    // Stored before playbackStopped, whose seek may signal the preview again; a nested call then
    // sees no second stop.
    m_wasPlaying = playing;
    if (stopped)
        playbackStopped();
    updateRows();
}

void EditorTimeline::playbackStopped()
{
    if (!m_model.armedPart())
        return;
    media::Player& player = m_preview.player();
    double time = player.currentTime();
    if (!std::isfinite(time))
        time = m_preview.elapsed();
    // In a 10 s clip a stop at 9.95 s or later disarms the point and leaves it where it was. When
    // the player knows no length, the stop counts as a pause.
    if (const auto length = player.duration(); length && time >= *length - kEndOfStreamSlack) {
        m_model.setArmedPart(std::nullopt);
        return;
    }
    // The seek goes to the time the model stored, which need not be the one asked for; without an
    // answer the player stays where it is.
    if (const auto stored = m_model.moveArmedSplit(time))
        seekExactly(*stored);
}

void EditorTimeline::updateRows()
{
    const bool split = m_model.mode() == EditorMode::Split;
    // The area's paintEvent reads this enabled state to decide where the playhead rests.
    m_area->setEnabled(m_model.current().has_value());
    m_area->setAccessibleDescription(accessibleValue(m_model, m_preview.elapsed()));
    m_zoomRow->setVisible(split);
    if (split)
        m_zoomRow->sync();
    const bool showsNotice = split && m_model.notice().has_value();
    m_notice->setVisible(showsNotice);
    m_notice->setText(showsNotice ? *m_model.notice() : QString());
    m_area->update();
}

} // namespace varnel
