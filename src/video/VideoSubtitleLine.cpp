#include "video/VideoSubtitleLine.h"

#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexPaint.h"
#include "video/HoverRevealedControls.h"
#include "video/VideoSession.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace varnel {
namespace {

constexpr int kTextFlags = Qt::AlignHCenter | Qt::TextWordWrap;
// The line keeps this much of the picture free at either side.
constexpr int kSideMargin = 16;

} // namespace

VideoSubtitleLine::VideoSubtitleLine(VideoSession& session, QWidget* picture)
    : QWidget(picture)
    , m_session(session)
    , m_controls(qobject_cast<HoverRevealedControls*>(picture))
    , m_font(olvex::olvexFont(kFontPx, QFont::Medium))
{
    setObjectName(QStringLiteral("video-cue"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    picture->installEventFilter(this);
    if (m_controls) {
        connect(m_controls, &HoverRevealedControls::controlsVisibleChanged, this, &VideoSubtitleLine::place);
        connect(m_controls, &HoverRevealedControls::controlsFrameChanged, this, &VideoSubtitleLine::place);
    }
    connect(&m_session, &VideoSession::changed, this, &VideoSubtitleLine::follow);
    raise(); // over the picture; beside the controls, never over them while they show
    follow();
}

void VideoSubtitleLine::follow()
{
    const QString text = m_session.currentCueText().value_or(QString());
    if (text != m_text) {
        m_text = text;
        update();
    }
    place();
}

bool VideoSubtitleLine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

QRect VideoSubtitleLine::textBounds(int maxWidth) const
{
    return QFontMetrics(m_font).boundingRect(QRect(0, 0, std::max(1, maxWidth), 100000), kTextFlags, m_text);
}

void VideoSubtitleLine::place()
{
    QWidget* picture = parentWidget();
    if (m_text.isEmpty() || !picture) {
        hide();
        return;
    }
    const int maxTextWidth = picture->width() - 2 * (kSideMargin + kSidePadding);
    const QRect text = textBounds(maxTextWidth);
    const QSize size(text.width() + 2 * kSidePadding, text.height() + 2 * kTopBottomPadding);
    int bottom = picture->height() - kBottomSpace;
    // While the controls show, the line stands clear above them.
    if (m_controls && m_controls->controlsVisible() && !m_controls->controlsFrame().isEmpty())
        bottom = std::min(bottom, int(std::floor(m_controls->controlsFrame().top())) - kGapAboveControls);
    setGeometry(QRect(QPoint((picture->width() - size.width()) / 2, bottom - size.height()), size));
    show();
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
    QImage shadow(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(ratio);
    shadow.fill(Qt::transparent);
    {
        QPainter shadowPainter(&shadow);
        shadowPainter.setFont(m_font);
        shadowPainter.setPen(Qt::black);
        shadowPainter.drawText(textArea, kTextFlags, m_text);
    }
    QImage blurredShadow = olvex::blurred(shadow, kShadowRadius * ratio);
    blurredShadow.setDevicePixelRatio(ratio);
    painter.drawImage(QPointF(0, 0), blurredShadow);

    painter.setFont(m_font);
    painter.setPen(Qt::white);
    painter.drawText(textArea, kTextFlags, m_text);
}

} // namespace varnel
