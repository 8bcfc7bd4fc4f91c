/*
 * Shows a symbol and a title, with an optional detail line and browse button, inside a dashed
 * outline. One flag, set at construction and through setTargeted, decides whether the zone looks
 * idle or ready for a drop. It affects two things drawn in different ways: the symbol is a pixmap
 * held by a label, while the fill and the outline are painted by the widget.
 */
#include "sharedui/OlvexDropZone.h"

#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexTheme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace olvex {

namespace {

constexpr double kSymbolSize = 24;
constexpr double kRadius = 10;
constexpr double kDashWidth = 1.5;
constexpr double kDashLength = 6;
constexpr double kTargetedFillOpacity = 0.08;
constexpr double kIdleSymbolOpacity = 0.75;

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Keeps markup in the caller's text from being interpreted; it appears as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

OlvexDropZone::OlvexDropZone(const QString& title, const std::optional<QString>& detail, const QString& systemImage,
                             bool isTargeted, const std::optional<QString>& browseTitle, std::function<void()> onBrowse,
                             QWidget* parent)
    : QWidget(parent)
    , m_systemImage(systemImage)
    , m_targeted(isTargeted)
    , m_symbol(new QLabel(this))
    , m_onBrowse(std::move(onBrowse))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->setSpacing(9);
    layout->addWidget(m_symbol, 0, Qt::AlignHCenter);
    QLabel* titleLabel = plainLabel(title, textStyleFont(OlvexTextStyle::callout, QFont::DemiBold), this);
    layout->addWidget(titleLabel);
    if (detail) {
        m_detail = plainLabel(*detail, textStyleFont(OlvexTextStyle::caption), this);
        QPalette palette = m_detail->palette();
        palette.setColor(QPalette::WindowText, OlvexTheme::textSecondary(this));
        m_detail->setPalette(palette);
        layout->addWidget(m_detail);
    }
    // An empty function counts as false, so the button exists only when there is something to
    // call, and the click handler needs no check of its own.
    if (m_onBrowse) {
        m_browse = new OlvexButton(browseTitle.value_or(kDefaultBrowseTitle), OlvexButtonStyle::secondary, this);
        connect(m_browse, &QAbstractButton::clicked, this, [this] { m_onBrowse(); });
        layout->addSpacing(2);
        layout->addWidget(m_browse, 0, Qt::AlignHCenter);
    }
    setAccessibleName(title);
    // Without a detail, the default hint still reaches assistive tools, although no label shows
    // it.
    setAccessibleDescription(detail.value_or(kDefaultHint));
    refreshSymbol();
}

void OlvexDropZone::setTargeted(bool targeted)
{
    // Repeated calls with the same value return here, before the symbol is rendered again.
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    // A repaint alone would leave the old tint, because the colour is baked into the label's
    // pixmap.
    refreshSymbol();
    update();
}

void OlvexDropZone::refreshSymbol()
{
    const QColor accent = OlvexSemantic::accent.color(this);
    const QColor tint = m_targeted ? accent : withOpacity(accent, kIdleSymbolOpacity);
    // Passing the device pixel ratio lets the 24 px symbol be rendered with 48 pixels a side on a
    // screen with ratio 2, so it stays sharp.
    m_symbol->setPixmap(QPixmap::fromImage(
        OlvexIcons::render(m_systemImage, QSizeF(kSymbolSize, kSymbolSize), tint, devicePixelRatioF())));
}

void OlvexDropZone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = OlvexSemantic::accent.color(this);
    if (m_targeted)
        fillRoundedRect(painter, rect(), kRadius, withOpacity(accent, kTargetedFillOpacity));
    // The pattern divides by this pen's width, 6 / 1.5 = 4, so the dashes stay 6 px long if the
    // width constant changes.
    QPen dashed = flatPen(m_targeted ? accent : OlvexSemantic::border.color(this), kDashWidth);
    // Dash lengths are in pen widths: 6 px drawn, 6 px gap.
    dashed.setDashPattern({kDashLength / kDashWidth, kDashLength / kDashWidth});
    dashed.setDashOffset(0);
    // Stroked inside the edge, so the widget's bounds do not cut off half of the line, and after
    // the fill, so the dashes lie on top.
    strokeRoundedRectInside(painter, rect(), kRadius, dashed);
}

} // namespace olvex
