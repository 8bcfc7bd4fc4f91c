/*
 * Builds one row from a Facts value fixed at construction and turns mouse input into signals or a
 * drag. The constructor lays the children out from left to right and creates the position, speaker
 * and chevrons only for a join, so their pointers stay null otherwise. Nothing here touches the
 * list itself: clicks go out as signals, and a drag carries the row's index as text for a drop
 * target to read. The only setter for later is setThumbnail; a change of any other fact takes a
 * new row.
 */
#include "editor/EditorFileRow.h"

#include "library/AudioDecodeTier.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnel {
namespace {

// The icon is drawn once, in the tint and at the parent's pixel ratio of this moment, so a later
// change of either needs a new button.
QToolButton* symbolButton(const QString& symbol, const QColor& tint, int size, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(QIcon(QPixmap::fromImage(olvex::OlvexIcons::render(symbol, {double(size), double(size)}, tint,
                                                                        parent->devicePixelRatio()))));
    button->setIconSize({size, size});
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

EditorFileRow::EditorFileRow(const Facts& facts, QWidget* parent)
    : QWidget(parent)
    , m_facts(facts)
{
    setAccessibleName(QFileInfo(facts.path).fileName());
    if (facts.current)
        setAccessibleDescription(QStringLiteral("Selected"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(8);

    if (facts.join) {
        auto* position = new QLabel(QString::number(facts.index + 1), this);
        position->setFont(olvex::OlvexTheme::monoFont(10.5));
        position->setFixedWidth(18);
        olvex::setTextColor(position, olvex::OlvexTheme::textSecondary(this));
        row->addWidget(position);
    }

    m_thumb = new QLabel(this);
    m_thumb->setFixedSize(thumbnailSize());
    row->addWidget(m_thumb);
    // Shows the placeholder until a picture is supplied. It has to come after m_thumb is created,
    // since it draws straight into that label.
    setThumbnail(std::nullopt);

    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    if (facts.secure) {
        m_lock = new QLabel(this);
        m_lock->setPixmap(QPixmap::fromImage(olvex::OlvexIcons::render(
            olvex::OlvexSymbol("lock.fill"), {11, 11}, olvex::OlvexSemantic::gold.color(this), devicePixelRatio())));
        m_lock->setAccessibleName(QStringLiteral("Secure"));
        nameRow->addWidget(m_lock);
    }
    auto* name = olvex::plainLabel(QFileInfo(facts.path).fileName(), olvex::OlvexTheme::font(12, QFont::Normal),
                                   olvex::OlvexTheme::textPrimary(this), this);
    name->setMinimumWidth(40);
    // Ignored keeps the name's length out of the layout's width, so a long file name can't widen
    // the row. The label takes the space left over, down to the 40 pixels above; the tooltip has
    // the full path.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setToolTip(olvex::plainToolTip(facts.path));
    nameRow->addWidget(name, 1);
    text->addLayout(nameRow);
    m_detail = new QLabel(facts.detail, this);
    m_detail->setFont(olvex::OlvexTheme::monoFont(10.5));
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    olvex::setTextColor(m_detail, olvex::OlvexTheme::textSecondary(this));
    text->addWidget(m_detail);
    row->addLayout(text, 1);

    if (facts.join) {
        const QString position = QString::number(facts.index + 1);
        // The symbol shows the present state, while the tooltip and the accessible name tell what
        // a click will do.
        m_speaker = facts.muted
            ? symbolButton(olvex::OlvexSymbol("speaker.slash.fill"), olvex::OlvexTheme::warning(this), 14, this)
            : symbolButton(olvex::OlvexSymbol("speaker.wave.2"), olvex::OlvexTheme::textSecondary(this), 14, this);
        m_speaker->setToolTip(facts.muted ? QStringLiteral("Unmute this clip") : QStringLiteral("Mute this clip's sound in the join"));
        m_speaker->setAccessibleName((facts.muted ? QStringLiteral("Unmute clip ") : QStringLiteral("Mute clip ")) + position);
        connect(m_speaker, &QToolButton::clicked, this, &EditorFileRow::muteToggled);
        row->addWidget(m_speaker);

        auto* chevrons = new QVBoxLayout;
        chevrons->setSpacing(0);
        m_earlier = symbolButton(olvex::OlvexSymbol("chevron.up"), olvex::OlvexTheme::textSecondary(this), 11, this);
        m_earlier->setToolTip(QStringLiteral("Move earlier"));
        m_earlier->setAccessibleName(QStringLiteral("Move earlier"));
        // The ends have nowhere to go: of 3 rows, index 0 can only move later and index 2 only
        // earlier. That keeps the requested position within the list.
        m_earlier->setEnabled(facts.index > 0);
        // Reads m_facts instead of `facts`, which is a reference that may be gone by the time of a
        // click. The signal carries the wanted position, not a step: index 2 asks for 1 here and
        // for 3 with the other chevron.
        connect(m_earlier, &QToolButton::clicked, this, [this] { emit moveRequested(m_facts.index - 1); });
        m_later = symbolButton(olvex::OlvexSymbol("chevron.down"), olvex::OlvexTheme::textSecondary(this), 11, this);
        m_later->setToolTip(QStringLiteral("Move later"));
        m_later->setAccessibleName(QStringLiteral("Move later"));
        m_later->setEnabled(facts.index < facts.count - 1);
        connect(m_later, &QToolButton::clicked, this, [this] { emit moveRequested(m_facts.index + 1); });
        chevrons->addWidget(m_earlier);
        chevrons->addWidget(m_later);
        row->addLayout(chevrons);
    }

    m_remove = symbolButton(olvex::OlvexSymbol("xmark.circle.fill"), olvex::OlvexTheme::textTertiary(this), 14, this);
    m_remove->setToolTip(QStringLiteral("Remove from the list"));
    m_remove->setAccessibleName(QStringLiteral("Remove ") + QFileInfo(facts.path).fileName());
    connect(m_remove, &QToolButton::clicked, this, &EditorFileRow::removeRequested);
    row->addWidget(m_remove);
}

QSize EditorFileRow::thumbnailSize() const
{
    return m_facts.join ? QSize(52, 30) : QSize(64, 36);
}

void EditorFileRow::setThumbnail(const std::optional<QImage>& image)
{
    const QSize size = thumbnailSize();
    const qreal ratio = devicePixelRatio();
    // The image is sized in physical pixels but painted in logical ones: at a ratio of 2 a 64 × 36
    // tile holds 128 × 72 pixels, and the coordinates below stay the same.
    QImage tile(size * ratio, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 6, 6);
    painter.setClipPath(clip);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), olvex::OlvexTheme::chrome(this));
    if (image && !image->isNull()) {
        // Filled like a cover: the picture's middle, cut to the tile.
        const QSizeF scaled = QSizeF(image->size()).scaled(QSizeF(size), Qt::KeepAspectRatioByExpanding);
        // For a 64 × 36 tile a 400 × 400 picture is scaled to 64 × 64 and drawn from y = -14, so
        // the clip cuts 14 rows at the top and 14 at the bottom.
        painter.drawImage(QRectF(QPointF((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled), *image);
    } else {
        // A film for the video tiers, a note for every other file.
        const QRectF symbol(size.width() / 2.0 - 8, size.height() / 2.0 - 8, 16, 16);
        const olvex::OlvexSymbol placeholder = decode_tier::isVideoFile(m_facts.path) ? olvex::OlvexSymbol("film")
                                                                                       : olvex::OlvexSymbol("music.note");
        olvex::OlvexIcons::paint(painter, symbol, placeholder, olvex::OlvexTheme::accent(this));
    }
    painter.end();
    m_thumb->setPixmap(QPixmap::fromImage(tile));
}

void EditorFileRow::paintEvent(QPaintEvent*)
{
    if (!m_facts.current)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Drawn in by 1 on each side because the 2 wide outline is centred on this path; on the bare
    // rect its outer half would fall outside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    painter.fillPath(shape, olvex::OlvexTheme::control(this));
    if (!m_facts.join)
        painter.strokePath(shape, QPen(olvex::OlvexTheme::accent(this), 2));
}

void EditorFileRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Kept before the signal goes out, because mouseMoveEvent measures the drag distance from this
    // point. The buttons take their own presses, so muting or removing doesn't select the row as
    // well.
    m_pressAt = event->position().toPoint();
    emit selectRequested();
}

void EditorFileRow::mouseMoveEvent(QMouseEvent* event)
{
    // A small tremble during a click must not start a drag. The distance is the sum of both axes:
    // with a start distance of 10, moving 6 across and 4 down is enough.
    if (!(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return QWidget::mouseMoveEvent(event);
    auto* data = new QMimeData;
    data->setData(kDragType, QByteArray::number(m_facts.index));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(grab());
    // Blocks until the drag ends, so a drop is delivered while this handler is still running.
    // Whoever handles it must not delete the row before exec has returned.
    drag->exec(Qt::MoveAction);
}

} // namespace varnel
