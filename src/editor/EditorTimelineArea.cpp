/*
 * Paints the time strip and turns left-button presses into seeks, trim changes and split points. A
 * press is resolved once into a Drag, whose target then holds for every move until the release;
 * changes go to the model, and the player is sought to the value the model kept. Painting is
 * layered by how often things change: the filmstrip, the time bubbles and the capsules are cached
 * images, the scene combines them under a key of its inputs, and only the playhead is drawn anew
 * on each paint. What the scene shows must therefore be part of that key, or the old picture
 * stays.
 */
#include "editor/EditorTimelineArea.h"

#include "editor/EditorFilmstrip.h"
#include "editor/EditorModel.h"
#include "editor/EditorPreview.h"
#include "editor/EditorTimeText.h"
#include "sharedui/OlvexTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace varnel {
namespace {

// Measured between press and release only, in logical pixels; the path in between doesn't count.
constexpr double kClickSlop = 3;         // a Split-mode press moving less than this adds a point
constexpr double kMinimumTrim = 0.5;     // seconds the trim range keeps at least
constexpr double kStripRadius = 6;
// Wider than the 3 px marker it surrounds, so a marker can be grabbed up to 9 px to either side.
constexpr double kGripWidth = 18;
constexpr double kBubblePadding = 6;
// On reaching this many texts the whole cache is emptied, which spares keeping an order of use.
constexpr int kBubbleCacheLimit = 512;
constexpr qreal kShadow = 1.5;

// Tabular digits share one width, so a bubble doesn't change its size while the digits of its time
// run.
QFont bubbleFont()
{
    return olvex::withTabularDigits(olvex::olvexFont(11));
}

// Takes a logical size and allocates device pixels: 600 x 70 at ratio 1.5 becomes 900 x 105. With
// the ratio set on the image, painters go on working in logical units. The 1 x 1 minimum matters
// because QPainter can't begin on a null image.
QImage blankImage(QSizeF logical, qreal ratio)
{
    QImage image((logical * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

EditorTimelineArea::EditorTimelineArea(EditorTimeline& timeline, EditorModel& model, EditorPreview& preview,
                                       EditorFilmstrip& strip, EditorTimeline::Sizes sizes, QWidget* parent)
    : QWidget(parent)
    , m_timeline(timeline)
    , m_model(model)
    , m_preview(preview)
    , m_strip(strip)
    , m_sizes(sizes)
{
    setObjectName(QStringLiteral("editor-timeline-area"));
    setAccessibleName(QStringLiteral("Timeline"));
    // Without tracking, Qt sends moves only while a button is held, and the cursor over a split
    // point would not change.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With the default sizes 18 + 46 + 6 = 70 px: the strip covers 20 to 66, the trim handles 18
    // to 68 and the split markers 17 to 69.
    setFixedHeight(m_sizes.bubbleHeight + m_sizes.stripHeight + 6);
    connect(&m_strip, &EditorFilmstrip::changed, this, [this] {
        // Both steps are needed: the emptied strip image makes stripImage draw the new frames, and
        // the raised serial makes the scene key differ, so that scene asks for it at all.
        m_stripImage = QImage();
        ++m_framesSerial;
        update();
    });
}

QSize EditorTimelineArea::sizeHint() const
{
    return {600, m_sizes.bubbleHeight + m_sizes.stripHeight + 6};
}

QSize EditorTimelineArea::minimumSizeHint() const
{
    // Room for both trim handles and one pixel of strip between them.
    return {2 * m_sizes.handleWidth + 1, m_sizes.bubbleHeight + m_sizes.stripHeight + 6};
}

EditorTimelineGeometry EditorTimelineArea::geometry() const
{
    return m_timeline.geometry(width());
}

QRectF EditorTimelineArea::stripRect() const
{
    // The strip is inset by a handle's width because the trim handles lie outside the kept range
    // and need that room at either end.
    return {double(m_sizes.handleWidth), double(m_sizes.bubbleHeight + 2), geometry().usableWidth(),
            double(m_sizes.stripHeight)};
}

// ---- Pointer ----------------------------------------------------------------------------------

std::optional<qsizetype> EditorTimelineArea::gripAt(QPointF point) const
{
    const EditorTimelineGeometry shape = geometry();
    const QList<double>& cuts = m_model.cuts();
    // The last drawn marker lies in front.
    for (qsizetype i = cuts.size() - 1; i >= 0; --i) {
        // The same test as in paintSplits, so a marker that isn't drawn can't be grabbed.
        if (!shape.showsMarker(cuts[i]))
            continue;
        // A cut drawn at x = 100 is grabbed from 91 to 109, over the marker's full height.
        const QRectF grip(shape.xOf(cuts[i]) - kGripWidth / 2, m_sizes.bubbleHeight - 1, kGripWidth,
                          m_sizes.stripHeight + 6);
        if (grip.contains(point))
            return i;
    }
    return std::nullopt;
}

// Resolves a press into what it grabs. A point on no handle or grip keeps the target a new Drag
// starts with, and pressX is noted in any case for the click test at release.
EditorTimelineArea::Drag EditorTimelineArea::hit(QPointF point) const
{
    Drag drag;
    drag.pressX = point.x();
    if (m_model.mode() == EditorMode::Trim && m_model.trim()) {
        const EditorTimelineGeometry shape = geometry();
        const double handleHeight = m_sizes.stripHeight + 4;
        const double hw = m_sizes.handleWidth;
        // The start handle ends at loX and the end handle begins at hiX, so both keep their full
        // width to grab however short the range gets.
        const double hiX = shape.xOf(m_model.trim()->second);
        const double loX = shape.xOf(m_model.trim()->first);
        // The end handle is drawn after the start handle, so it wins where they meet.
        if (QRectF(hiX, m_sizes.bubbleHeight, hw, handleHeight).contains(point))
            drag.target = Target::TrimEnd;
        else if (QRectF(loX - hw, m_sizes.bubbleHeight, hw, handleHeight).contains(point))
            drag.target = Target::TrimStart;
    } else if (m_model.mode() == EditorMode::Split) {
        if (const auto grip = gripAt(point)) {
            drag.target = Target::Grip;
            drag.index = *grip;
        }
    }
    return drag;
}

// Runs for the press as well as for each move, so a press alone already scrubs or moves what it
// grabbed. Mode and trim are read again each time, since the model may have changed during the
// drag.
void EditorTimelineArea::dragTo(const Drag& drag, double x)
{
    const double time = geometry().timeAt(x);
    switch (drag.target) {
    case Target::Area:
        // Scrubbing; in Split mode a drag only ends in a click.
        if (m_model.mode() != EditorMode::Split)
            m_timeline.seekExactly(time);
        return;
    case Target::TrimStart:
    case Target::TrimEnd: {
        const auto range = m_model.trim();
        if (!range)
            return;
        // With high at 10, dragging the start to 9.8 gives min(9.8, 9.5) = 9.5. With high at 0.3
        // the limit is -0.2, which the clamp lifts to 0. For the end, max(low, length) keeps the
        // upper bound from falling below the lower one, for which std::clamp is undefined.
        const double length = m_timeline.duration();
        auto [low, high] = *range;
        // Under 0.5 s of clip the half-second rule can't hold; the range then stays ordered
        // inside 0…length instead.
        if (drag.target == Target::TrimStart)
            low = std::clamp(std::min(time, high - kMinimumTrim), 0.0, high);
        else
            high = std::clamp(std::max(time, low + kMinimumTrim), low, std::max(low, length));
        m_model.setTrim(std::pair{low, high});
        // Read back from the model, so the preview shows the edge as it was stored.
        if (const auto stored = m_model.trim())
            m_timeline.seekExactly(drag.target == Target::TrimStart ? stored->first : stored->second);
        return;
    }
    case Target::Grip:
        // The index was taken at the press. No answer from the model means no seek.
        if (const auto stored = m_model.moveSplit(drag.index, time))
            m_timeline.seekExactly(*stored);
        return;
    }
}

void EditorTimelineArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_drag = hit(event->position());
    dragTo(*m_drag, event->position().x());
}

void EditorTimelineArea::mouseMoveEvent(QMouseEvent* event)
{
    // A move without the left button held is treated as hovering, even if a drag is still noted.
    if (m_drag && (event->buttons() & Qt::LeftButton)) {
        dragTo(*m_drag, event->position().x());
        return;
    }
    const bool overGrip = m_model.mode() == EditorMode::Split && gripAt(event->position());
    if (overGrip)
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
}

// Only Split mode has work left here, because scrubbing, trimming and grip moves were applied as
// the pointer moved. A press on a grip never adds a point, however little it moved.
void EditorTimelineArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_drag)
        return;
    // Copied before the reset, since pressX is still needed and the drag must be over before the
    // model and the player are changed.
    const Drag drag = *m_drag;
    m_drag.reset();
    if (drag.target != Target::Area || m_model.mode() != EditorMode::Split)
        return;
    const double x = event->position().x();
    // Pressed at 200 and released at 202 adds a point at 202; released at 203 it adds none.
    if (std::abs(x - drag.pressX) >= kClickSlop)
        return;
    // A refusal leaves its notice in the model, which the timeline shows under the strip.
    if (m_model.addSplit(geometry().timeAt(x)))
        m_timeline.seekExactly(m_model.lastAddedCut());
}

void EditorTimelineArea::leaveEvent(QEvent* event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

// ---- Painting ---------------------------------------------------------------------------------

const QImage& EditorTimelineArea::stripImage(QSize size, qreal ratio)
{
    // Reused while pixel size and ratio match. New frames are not noticed here: the constructor's
    // slot empties the image for that.
    if (!m_stripImage.isNull() && m_stripImage.size() == (QSizeF(size) * ratio).toSize()
        && m_stripImage.devicePixelRatio() == ratio) {
        return m_stripImage;
    }
    m_stripImage = blankImage(size, ratio);
    QPainter painter(&m_stripImage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF row(QPointF(0, 0), QSizeF(size));
    QPainterPath rounded;
    rounded.addRoundedRect(row, kStripRadius, kStripRadius);
    painter.setClipPath(rounded);
    const QList<QImage>& frames = m_strip.frames();
    if (frames.isEmpty()) {
        painter.fillRect(row, olvex::OlvexTheme::chrome(this));
        return m_stripImage;
    }
    // Side by side, 1 px apart, each filling its cell with its shape kept and the rest cut off.
    const auto count = double(frames.size());
    // Twelve frames in a 576 px row get (576 - 11) / 12, about 47.1 px each. The minimum of 1
    // keeps the width positive when the row is narrower than its gaps.
    const double cellWidth = std::max(1.0, (row.width() - (count - 1)) / count);
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QImage& frame = frames[i];
        // A missing frame leaves its cell transparent, and the others keep their places. Skipping
        // it also avoids dividing by its zero width below.
        if (frame.isNull())
            continue;
        const QRectF cell(double(i) * (cellWidth + 1), 0, cellWidth, row.height());
        // The larger factor fills the cell: a 160 x 90 frame in a 47 x 46 cell takes 46 / 90 over
        // 47 / 160, becomes about 82 x 46, and loses its sides evenly.
        const double scale = std::max(cell.width() / frame.width(), cell.height() / frame.height());
        const QSizeF shown = QSizeF(frame.size()) * scale;
        const QRectF target(cell.center().x() - shown.width() / 2, cell.center().y() - shown.height() / 2,
                            shown.width(), shown.height());
        // Each cell's clip is intersected with the rounded outline. Without the restore the clips
        // would add up and the next cell would have nothing left to draw in.
        painter.save();
        painter.setClipRect(cell, Qt::IntersectClip);
        painter.drawImage(target, frame);
        painter.restore();
    }
    return m_stripImage;
}

// The ratio is part of the key because the same text needs other pixels on another screen. The
// result refers into the cache, which a later call may clear, so draw it before asking for the
// next one.
const QImage& EditorTimelineArea::bubble(const QString& text, qreal ratio)
{
    const QString key = text + QLatin1Char('@') + QString::number(ratio);
    if (const auto found = m_bubbles.constFind(key); found != m_bubbles.constEnd())
        return *found;
    if (m_bubbles.size() >= kBubbleCacheLimit)
        m_bubbles.clear();
    const QFont font = bubbleFont();
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text) + 2 * kBubblePadding, m_sizes.bubbleHeight);
    QImage image = blankImage(size, ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(olvex::OlvexTheme::accentFill(this));
    const QRectF shape(QPointF(0, 0), size);
    painter.drawRoundedRect(shape, size.height() / 2, size.height() / 2);
    painter.setFont(font);
    painter.setPen(olvex::OlvexSemantic::onAccent.color(this));
    painter.drawText(shape, Qt::AlignCenter | Qt::TextSingleLine, text);
    // Ended before the insert, so that the cache can share the pixels; QImage makes a deep copy
    // while a painter is active on it.
    painter.end();
    return *m_bubbles.insert(key, image);
}

// Needs no limit like that of the bubbles: the calls below use three pairs of width and colour for
// each ratio.
const QImage& EditorTimelineArea::capsule(double width, const QColor& fill, qreal ratio)
{
    const QString key = QStringLiteral("%1/%2/%3").arg(width).arg(fill.rgba()).arg(ratio);
    if (const auto found = m_capsules.constFind(key); found != m_capsules.constEnd())
        return *found;
    // The shadow spreads kShadow around the capsule, so the image is that much larger each side.
    const QSizeF body(width, m_sizes.stripHeight + 6);
    QImage image = blankImage(body + QSizeF(2 * kShadow, 2 * kShadow), ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF shape(QPointF(kShadow, kShadow), body);
    // Three translucent shapes spread by 1.5, 1 and 0.5 px. They overlap, so the shadow is one
    // layer deep at its rim and three next to the body.
    for (int ring = 3; ring >= 1; --ring) {
        const qreal spread = kShadow * ring / 3;
        painter.setBrush(QColor(0, 0, 0, 40));
        const QRectF halo = shape.adjusted(-spread, -spread, spread, spread);
        painter.drawRoundedRect(halo, halo.width() / 2, halo.width() / 2);
    }
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, width / 2, width / 2);
    painter.end();
    return *m_capsules.insert(key, image);
}

void EditorTimelineArea::paintBubble(QPainter& painter, const QString& text, double centreX)
{
    const QImage& image = bubble(text, painter.device()->devicePixelRatioF());
    const QSizeF size = image.deviceIndependentSize();
    painter.drawImage(QPointF(centreX - size.width() / 2, 0), image);
}

void EditorTimelineArea::paintTrim(QPainter& painter, const EditorTimelineGeometry& shape)
{
    const auto range = m_model.trim();
    if (!range)
        return;
    const double hw = m_sizes.handleWidth;
    const double w = shape.usableWidth();
    const double top = m_sizes.bubbleHeight;
    const double loX = shape.xOf(range->first);
    const double hiX = shape.xOf(range->second);
    const QColor cutAway(0, 0, 0, 153);
    // Shades what the trim removes; the maximum turns a negative width into an empty rectangle.
    painter.fillRect(QRectF(hw, top + 2, std::max(0.0, loX - hw), m_sizes.stripHeight), cutAway);
    painter.fillRect(QRectF(hiX, top + 2, std::max(0.0, w + hw - hiX), m_sizes.stripHeight), cutAway);

    const QColor accent = olvex::OlvexTheme::accent(this);
    const QRectF frame(loX - hw, top, 2 * hw + (hiX - loX), m_sizes.stripHeight + 4);
    painter.setPen(QPen(accent, 3));
    painter.setBrush(Qt::NoBrush);
    // The 3 px pen is centred on its path, so insetting by 1.5 keeps the outline within the frame,
    // and the radius shrinks by the same amount.
    painter.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 6 - 1.5, 6 - 1.5);

    painter.setPen(Qt::NoPen);
    for (const double handleX : {loX - hw, hiX}) {
        const QRectF handle(handleX, top, hw, m_sizes.stripHeight + 4);
        painter.setBrush(accent);
        painter.drawRoundedRect(handle, 4, 4);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(handle.center().x() - 1.5, handle.center().y() - 8, 3, 16), 1.5, 1.5);
    }
    paintBubble(painter, editorTimeText(range->first), loX);
    paintBubble(painter, editorTimeText(range->second), hiX);
}

void EditorTimelineArea::paintSplits(QPainter& painter, const EditorTimelineGeometry& shape)
{
    const qreal ratio = painter.device()->devicePixelRatioF();
    // This reference stays valid through the loop because paintBubble changes only the bubble
    // cache.
    const QImage& line = capsule(3, Qt::white, ratio);
    for (const double cut : m_model.cuts()) {
        if (!shape.showsMarker(cut))
            continue;
        const double x = shape.xOf(cut);
        painter.drawImage(QPointF(x - 1.5 - kShadow, m_sizes.bubbleHeight - 1 - kShadow), line);
        paintBubble(painter, editorTimeText(cut), shape.bubbleCentre(x));
    }
}

const QImage& EditorTimelineArea::scene(const EditorTimelineGeometry& shape, qreal ratio)
{
    // The playhead's time is left out on purpose, so playback ticks reuse the scene. Anything else
    // the painting comes to depend on has to be added here.
    SceneKey key{m_model.mode(), m_model.cuts(), m_model.trim(), shape.visibleStart, shape.visibleSpan, size(),
                 ratio, m_framesSerial};
    if (m_sceneKey == key)
        return m_scene;
    m_scene = blankImage(size(), ratio);
    QPainter painter(&m_scene);
    const QRectF row = stripRect();
    painter.drawImage(row.topLeft(), stripImage(row.size().toSize(), ratio));
    painter.setRenderHint(QPainter::Antialiasing);
    if (key.mode == EditorMode::Trim)
        paintTrim(painter, shape);
    else if (key.mode == EditorMode::Split)
        paintSplits(painter, shape);
    painter.end();
    // Moved only now, as the mode is read from the key above.
    m_sceneKey = std::move(key);
    return m_scene;
}

void EditorTimelineArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal ratio = devicePixelRatioF();
    const EditorTimelineGeometry shape = geometry();
    painter.drawImage(QPointF(0, 0), scene(shape, ratio));

    // Without a file the playhead rests at the left edge.
    const double elapsed = isEnabled() ? m_preview.elapsed() : shape.visibleStart;
    if (shape.showsPlayhead(elapsed)) {
        const QColor fill = m_model.mode() == EditorMode::Split ? QColor(Qt::yellow) : QColor(Qt::white);
        // The capsule image carries the shadow's margin, so stepping back by half the 2 px body
        // and the 1.5 px margin centres the body on the playhead's time.
        painter.drawImage(QPointF(shape.xOf(elapsed) - 1 - kShadow, m_sizes.bubbleHeight - 1 - kShadow),
                          capsule(2, fill, ratio));
    }
}

} // namespace varnel
