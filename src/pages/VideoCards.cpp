/*
 * Lays out and paints the cards that take the picture's place while a video is prepared, has
 * failed or plays elsewhere. AspectCard works out one centred 16:9 rectangle and uses it both to
 * paint the background and to place and clip the content, so the two stay aligned. The preparing
 * and failure cards build their content once and hand it to setContent; after that, refresh only
 * copies the source's state into the existing widgets. Nothing here listens to the source, so the
 * owner has to call refresh when its state changes.
 */
#include "pages/VideoCards.h"

#include "pages/NowPlayingVideoSource.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"
#include "sharedui/OlvexWrappedText.h"

#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace varnel {
namespace {

constexpr double kRadius = 12;
constexpr int kProgressUnits = 1000;

// The label is a child of `parent`, which deletes it. Its colour is read from the theme once, when
// it is made.
olvex::OlvexWrappedText* secondaryText(QWidget* parent)
{
    auto* label = new olvex::OlvexWrappedText(parent);
    label->setFont(olvex::olvexFont(13));
    olvex::setTextColor(label, olvex::OlvexTheme::textSecondary(parent));
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(420);
    return label;
}

class WarningGlyph final : public QWidget {
public:
    explicit WarningGlyph(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 2 on each side leaves a glyph of 40 × 40 in the fixed 44 × 44 widget.
        olvex::OlvexIcons::paint(painter, QRectF(rect()).adjusted(2, 2, -2, -2), olvex::OlvexSymbol("exclamationmark.triangle"), QColor(255, 149, 0));
    }
};

// Stands in for the live thumbnail while the session has none: the film mark on a dark frame.
class ThumbnailPlaceholder final : public QWidget {
public:
    ThumbnailPlaceholder(std::function<void()> onClick, QWidget* parent)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        olvex::fillRoundedRect(painter, rect(), 4, olvex::OlvexTheme::background(this));
        QRectF glyph(0, 0, 24, 24);
        glyph.moveCenter(QRectF(rect()).center());
        olvex::OlvexIcons::paint(painter, glyph, olvex::OlvexSymbol("film"), olvex::OlvexTheme::textSecondary(this));
    }
    // Reacts to the press, with whichever button. An empty callback is skipped, since calling an
    // empty std::function throws.
    void mousePressEvent(QMouseEvent*) override
    {
        if (m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

AspectCard::AspectCard(Fill fill, bool outlined, QWidget* parent)
    : QWidget(parent)
    , m_fill(fill)
    , m_outlined(outlined)
{
    // The height is whole-number arithmetic: 200 * 9 / 16 gives 112.
    setMinimumSize(kMinimumWidth, kMinimumWidth * 9 / 16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// `content` must not be null. setParent hides a widget, so show has to come after it, and the
// content is placed at once because no resize need follow. Content set earlier is not deleted here
// and stays a child of the card.
void AspectCard::setContent(QWidget* content)
{
    m_content = content;
    content->setParent(this);
    content->show();
    placeContent();
}

QRect AspectCard::cardRect() const
{
    // The largest 16:9 size that fits: a widget of 400 × 400 gives a card of 400 × 225, with 87
    // pixels free above it and 88 below.
    const QSize fitted = QSize(16, 9).scaled(size(), Qt::KeepAspectRatio);
    QRect card(QPoint(0, 0), fitted);
    card.moveCenter(rect().center());
    return card;
}

void AspectCard::resizeEvent(QResizeEvent*)
{
    placeContent();
}

void AspectCard::placeContent()
{
    // A resize can arrive before setContent has been called.
    if (!m_content)
        return;
    const QRect card = cardRect();
    m_content->setGeometry(card);
    // The content is clipped to the card's rounded corners.
    QPainterPath shape;
    // A mask is in the content's own coordinates, so the shape starts at (0, 0) and not at the
    // card's position. It doesn't scale with the widget, which is why each resize builds it again.
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(card.size())), kRadius, kRadius);
    m_content->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void AspectCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const QColor fill = m_fill == Fill::Background ? olvex::OlvexTheme::background(this) : olvex::OlvexTheme::surface(this);
    olvex::fillRoundedRect(painter, card, kRadius, fill);
    if (m_outlined)
        olvex::strokeRoundedRectInside(painter, card, kRadius, QPen(olvex::OlvexTheme::border(this), 1));
}

VideoPresentationChip::VideoPresentationChip(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Gives the chip a text and a size from the start, before an owner sets a presentation.
    setPresentation(PlaybackPresentation::inlinePresentation());
}

// Compares labels, not presentations: two presentations with the same label need no new size and
// no repaint. Otherwise updateGeometry tells a layout about the new size hint, and adjustSize
// resizes a chip that stands outside a layout, as in VideoAwayCard.
void VideoPresentationChip::setPresentation(const PlaybackPresentation& presentation)
{
    const QString text = presentation.label();
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    adjustSize();
    update();
}

QSize VideoPresentationChip::sizeHint() const
{
    // Must be the font paintEvent uses, or the text no longer fits its padding. A text 40 wide
    // asks for 40 + 16 + 16 = 72.
    const QFontMetrics metrics(olvex::olvexFont(11));
    // Padded by 8 × 3 inside the chip and 8 around it.
    return {metrics.horizontalAdvance(m_text) + 16 + 16, metrics.height() + 6 + 16};
}

void VideoPresentationChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Takes off the outer 8 that sizeHint added; the rest is the text with its inner padding.
    const QRectF chip = QRectF(rect()).adjusted(8, 8, -8, -8);
    olvex::fillRoundedRect(painter, chip, 6, olvex::OlvexTheme::chrome(this));
    painter.setFont(olvex::olvexFont(11));
    painter.setPen(olvex::OlvexTheme::textPrimary(this));
    painter.drawText(chip, Qt::AlignCenter, m_text);
}

VideoPreparingCard::VideoPreparingCard(QWidget* parent)
    : AspectCard(Fill::Surface, false, parent)
{
    // Made without a parent; setContent at the end hands it to the card, which then owns it and
    // the widgets inside. The equal stretches above and below keep the column in the middle.
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setSpacing(16);
    column->addStretch(1);
    m_bar = new QProgressBar(content);
    m_bar->setMaximumWidth(220);
    m_bar->setTextVisible(false);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_text = secondaryText(content);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    setContent(content);
}

QString VideoPreparingCard::stageWord(VideoPrepareStage stage)
{
    switch (stage) {
    case VideoPrepareStage::Remux:
        return QStringLiteral("Repacking");
    case VideoPrepareStage::AudioTranscode:
        return QStringLiteral("Converting audio");
    case VideoPrepareStage::FullTranscode:
        return QStringLiteral("Converting video");
    }
    // Reached only by a value outside the enumerators handled above.
    return QStringLiteral("Repacking");
}

void VideoPreparingCard::refresh(const NowPlayingVideoSource& video)
{
    const double progress = video.prepareProgress();
    if (progress >= 0) {
        m_bar->setRange(0, kProgressUnits);
        // The bar counts in thousandths: a progress of 0.4567 becomes 457, and anything above 1
        // stays at 1000.
        m_bar->setValue(static_cast<int>(std::lround(std::min(progress, 1.0) * kProgressUnits)));
    } else {
        // A range of 0…0 is Qt's indeterminate bar.
        m_bar->setRange(0, 0);
    }
    // Both arguments go in with one call, so a "%1" or "%2" inside the title is left as it is.
    m_text->setText(QStringLiteral("%1 “%2”…").arg(stageWord(video.prepareStage()), video.title()));
}

QString VideoPreparingCard::text() const { return m_text->text(); }

VideoFailureCard::VideoFailureCard(QWidget* parent)
    : AspectCard(Fill::Surface, false, parent)
{
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new WarningGlyph(content), 0, Qt::AlignHCenter);
    m_text = secondaryText(content);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    setContent(content);
}

void VideoFailureCard::refresh(const NowPlayingVideoSource& video)
{
    const std::optional<QString> problem = video.problem();
    // Without a problem the text is cleared as well as hidden, so text() doesn't return an earlier
    // message.
    m_text->setText(problem.value_or(QString()));
    m_text->setVisible(problem.has_value());
}

QString VideoFailureCard::text() const { return m_text->text(); }

// Keeps a reference to `video`, which must outlive the card.
VideoAwayCard::VideoAwayCard(NowPlayingVideoSource& video, QWidget* parent)
    : QWidget(parent)
    , m_video(video)
{
    setMaximumWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    // One action for both the thumbnail and the button; it looks up the source through the card
    // when it runs.
    const auto popIn = [this] { m_video.popIn(); };
    m_thumbnail = video.createThumbnail(popIn, this);
    // The choice is made once: refresh doesn't swap the placeholder for a live thumbnail later.
    if (!m_thumbnail)
        m_thumbnail = new ThumbnailPlaceholder(popIn, this);
    m_thumbnail->setFixedSize(220, 220 * 9 / 16);
    m_thumbnail->setToolTip(QStringLiteral("Back to Now Playing"));
    m_thumbnail->setAccessibleName(QStringLiteral("Bring back to Now Playing"));
    column->addWidget(m_thumbnail, 0, Qt::AlignHCenter);
    olvex::OlvexWrappedText* away = secondaryText(this);
    away->setText(QStringLiteral("Playing in a separate window"));
    column->addWidget(away, 0, Qt::AlignHCenter);
    auto* bringBack = new olvex::OlvexButton(QStringLiteral("Bring back"), olvex::OlvexButtonStyle::secondary, this);
    bringBack->setToolTip(QStringLiteral("Bring the picture back into Now Playing"));
    connect(bringBack, &QAbstractButton::clicked, this, popIn);
    column->addWidget(bringBack, 0, Qt::AlignHCenter);
    m_bringBack = bringBack;
    // Left out of the layout on purpose to lie over the column; refresh and resizeEvent put it in
    // the top left corner.
    m_chip = new VideoPresentationChip(this);
    refresh();
}

void VideoAwayCard::refresh()
{
    m_chip->setPresentation(m_video.presentation());
    m_chip->move(0, 0);
    // Keeps the chip above the siblings it may overlap.
    m_chip->raise();
}

void VideoAwayCard::resizeEvent(QResizeEvent*)
{
    m_chip->move(0, 0);
}

void VideoAwayCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    olvex::fillRoundedRect(painter, rect(), kRadius, olvex::OlvexTheme::surface(this));
    olvex::strokeRoundedRectInside(painter, rect(), kRadius, QPen(olvex::OlvexTheme::border(this), 1));
}

} // namespace varnel
