/*
 * Keeps one widget showing the session's current cue over the picture. A session change runs
 * follow(), which takes the new text and marks the old layout as stale. That call, a resize of the
 * picture and the controls' signals all end in place(), which works out the room, has layOut()
 * wrap the text for it, then sizes or hides the widget. paintEvent() only draws the lines already
 * held in m_lines, so place() must have run first.
 */
#include "video/VideoSubtitleLine.h"

#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexPaint.h"
#include "video/HoverRevealedControls.h"
#include "video/VideoSession.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace varnel {
namespace {

constexpr int kLineFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
// The line keeps this much of the picture free at either side.
constexpr int kSideMargin = 16;
const QChar kEllipsis(0x2026);

// The lines `text` shows in `maxWidth`: each of its own lines wrapped at word boundaries, a
// piece still too wide cut with "…", at most `maxLineCount` in all, the last ending in "…"
// when text is left over. Lays out no line past the limit.
QStringList wrappedLines(const QString& text, const QFont& font, int maxWidth, int maxLineCount)
{
    const QFontMetrics metrics(font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    QStringList lines;
    bool textLeft = false;
    const QStringList paragraphs = text.split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font);
        layout.setTextOption(wrapping);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(maxWidth);
            QStringView piece = QStringView(paragraph).mid(line.textStart(), line.textLength());
            // The layout counts the spaces at a wrap point in the line's length; left in, they
            // could make a piece that fits look too wide and get it cut.
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            // Word wrapping never breaks inside a word, so a single long word arrives here wider
            // than maxWidth.
            lines.append(metrics.elidedText(piece.toString(), Qt::ElideRight, maxWidth));
            // Tested by equality after each append, so maxLineCount must be at least 1; place()
            // clamps it to that.
            if (lines.size() == maxLineCount) {
                // With a limit of 2, "a\nb\nc" stops at "b" with p = 1, and 2 < 3 means text is
                // left; "a\nb" stops there too, but 2 < 2 is false and no "…" is added.
                textLeft = line.textStart() + line.textLength() < paragraph.size() || p + 1 < paragraphs.size();
                break;
            }
        }
        layout.endLayout();
        if (lines.size() == maxLineCount)
            break;
    }
    // The added "…" can push a full line past maxWidth, so the line is elided once more. A piece
    // already cut ends in "…" and gets no second one.
    if (textLeft && !lines.back().endsWith(kEllipsis))
        lines.back() = metrics.elidedText(lines.back() + kEllipsis, Qt::ElideRight, maxWidth);
    return lines;
}

} // namespace

// `picture` must not be null. When it is not a HoverRevealedControls the cast gives null, and the
// line then stays at its fixed height above the bottom edge.
VideoSubtitleLine::VideoSubtitleLine(VideoSession& session, QWidget* picture)
    : QWidget(picture)
    , m_session(session)
    , m_controls(qobject_cast<HoverRevealedControls*>(picture))
    , m_font(olvex::olvexFont(kFontPx, QFont::Medium))
{
    setObjectName(QStringLiteral("video-cue"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    // A child is not resized along with its parent, so the filter is how the line learns of a new
    // picture size.
    picture->installEventFilter(this);
    if (m_controls) {
        connect(m_controls, &HoverRevealedControls::controlsVisibleChanged, this, &VideoSubtitleLine::place);
        connect(m_controls, &HoverRevealedControls::controlsFrameChanged, this, &VideoSubtitleLine::place);
    }
    connect(&m_session, &VideoSession::changed, this, &VideoSubtitleLine::follow);
    raise(); // over the picture; beside the controls, never over them while they show
    // Picks up a cue that is already current, since the signal reports later changes only.
    follow();
}

void VideoSubtitleLine::follow()
{
    const QString text = m_session.currentCueText().value_or(QString());
    // changed() also fires for things other than the cue, such as a new subtitle list; the
    // comparison spares those a new layout and repaint.
    if (text != m_text) {
        m_text = text;
        m_laidOutWidth = -1;
        update();
    }
    place();
}

bool VideoSubtitleLine::eventFilter(QObject* watched, QEvent* event)
{
    // The picture already has its new size when this event is delivered, so place() measures the
    // right one. The event itself still goes on to the picture.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void VideoSubtitleLine::layOut(int maxTextWidth, int maxLineCount)
{
    if (maxTextWidth == m_laidOutWidth && maxLineCount == m_laidOutLineCount)
        return;
    // A picture 56 px wide or narrower leaves no room between margins and padding, so the width is
    // raised to 1 here, while the key below keeps the width that was asked for.
    m_lines = wrappedLines(m_text, m_font, std::max(1, maxTextWidth), maxLineCount);
    m_laidOutWidth = maxTextWidth;
    m_laidOutLineCount = maxLineCount;
}

void VideoSubtitleLine::place()
{
    QWidget* picture = parentWidget();
    if (m_text.isEmpty() || !picture) {
        hide();
        return;
    }
    // For a picture 360 px high this is 308; controls whose top is at 290.5 lower it to 290 - 8 =
    // 282. With a line height of 25, 282 - 12 leaves room for 10 lines, clamped to 4.
    int bottom = picture->height() - kBottomSpace;
    // While the controls show, the line stands clear above them.
    if (m_controls && m_controls->controlsVisible() && !m_controls->controlsFrame().isEmpty())
        bottom = std::min(bottom, int(std::floor(m_controls->controlsFrame().top())) - kGapAboveControls);
    const QFontMetrics metrics(m_font);
    const int lineHeight = metrics.lineSpacing();
    // As many lines as fit above `bottom`, within kMaxLines; one at least.
    const int lineCount = std::clamp((bottom - 2 * kTopBottomPadding) / lineHeight, 1, kMaxLines);
    layOut(picture->width() - 2 * (kSideMargin + kSidePadding), lineCount);
    int widest = 0;
    for (const QString& line : m_lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Sized to the widest line, not to the picture, so the backdrop hugs the text.
    const QSize size(widest + 2 * kSidePadding, int(m_lines.size()) * lineHeight + 2 * kTopBottomPadding);
    // Never outside the picture, however small the picture is.
    const QRect frame = QRect(QPoint((picture->width() - size.width()) / 2, bottom - size.height()), size).intersected(picture->rect());
    // Happens for example when the picture is 52 px high or lower: `bottom` is then 0 or less and
    // the whole line would lie above the picture.
    if (frame.isEmpty()) {
        hide();
        return;
    }
    setGeometry(frame);
    show();
}

// Shared by the shadow and the text so that both land on the same pixels; the colour is the
// caller's pen.
void VideoSubtitleLine::drawLines(QPainter& painter, const QRect& textArea) const
{
    const int lineHeight = QFontMetrics(m_font).lineSpacing();
    painter.setFont(m_font);
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        painter.drawText(QRect(textArea.left(), textArea.top() + int(i) * lineHeight, textArea.width(), lineHeight), kLineFlags, m_lines[i]);
}

void VideoSubtitleLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor backdrop(Qt::black);
    backdrop.setAlphaF(float(kBackdropOpacity));
    olvex::fillRoundedRect(painter, QRectF(rect()), kCornerRadius, backdrop);

    const QRect textArea = rect().adjusted(kSidePadding, kTopBottomPadding, -kSidePadding, -kTopBottomPadding);
    // The shadow: the text in black, blurred, under the white text.
    const qreal ratio = devicePixelRatioF();
    // Made in device pixels to stay sharp: at a ratio of 2, a 200 by 40 widget gets a 400 by 80
    // image and the blur radius grows from 2 to 4.
    QImage shadow(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(ratio);
    shadow.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is read for blurring.
        QPainter shadowPainter(&shadow);
        shadowPainter.setPen(Qt::black);
        drawLines(shadowPainter, textArea);
    }
    QImage blurredShadow = olvex::blurred(shadow, kShadowRadius * ratio);
    blurredShadow.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), blurredShadow);

    painter.setPen(Qt::white);
    drawLines(painter, textArea);
}

} // namespace varnel
