/*
 * Builds one row of the split list and refills it whenever it has to show another part. The
 * constructor lays out the badge, texts and buttons once; setPart then stores the part's index and
 * start and rewrites the texts. A click sends the stored values on as a signal, so the row itself
 * changes no split point. Until setPart runs, a click would report part 0 at 0 seconds.
 */
#include "editor/EditorSplitRow.h"

#include "editor/EditorOptionStyle.h"
#include "editor/EditorTimeText.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexPaint.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace varnel {

namespace {

// A plain button showing one symbol in the text colour.
QToolButton* symbolButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize({18, 18});
    const qreal ratio = parent->devicePixelRatioF();
    const QColor tint = olvex::OlvexTheme::textPrimary(parent);
    button->setIcon(QIcon(QPixmap::fromImage(olvex::OlvexIcons::render(symbol, QSizeF(18, 18), tint, ratio))));
    button->setToolTip(olvex::plainToolTip(help));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

EditorSplitRow::EditorSplitRow(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);

    m_badge = olvex::plainLabel({}, olvex::olvexFont(11, QFont::DemiBold), olvex::OlvexTheme::textPrimary(this), this);
    m_badge->setAlignment(Qt::AlignCenter);
    // A fixed square keeps the ellipse that paintEvent draws from this label's geometry a circle.
    m_badge->setFixedSize(kBadgeSize, kBadgeSize);
    layout->addWidget(m_badge);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_title = olvex::plainLabel({}, olvex::olvexFont(12, QFont::Medium), olvex::OlvexTheme::textPrimary(this), this);
    m_summary = EditorOptionStyle::figures(olvex::OlvexTheme::textSecondary(this), this);
    texts->addWidget(m_title);
    texts->addWidget(m_summary);
    layout->addLayout(texts);
    layout->addStretch(1);

    QToolButton* play =
        symbolButton(olvex::OlvexSymbol("play.circle"), "Play this part. Pause where it should end and the cut moves there.", this);
    QToolButton* trash = symbolButton(olvex::OlvexSymbol("trash"), "Remove this split point", this);
    layout->addWidget(play);
    layout->addWidget(trash);
    m_play = play;
    m_trash = trash;
    // Both lambdas read the members at click time, not when connected. A row that setPart has
    // given to another part therefore reports the part it shows now, with no reconnecting.
    connect(play, &QAbstractButton::clicked, this, [this] { emit playRequested(m_part, m_start); });
    connect(trash, &QAbstractButton::clicked, this, [this] { emit removeRequested(m_part); });
}

void EditorSplitRow::setPart(int part, double start, double end, const QString& size, bool canRemove)
{
    m_part = part;
    m_start = start;
    // Parts count from 0 in the code and the signals but from 1 on screen: part 0 reads "1" in the
    // badge and "Part 1" in the title.
    const QString number = QString::number(part + 1);
    m_badge->setText(number);
    m_title->setText(QStringLiteral("Part ") + number);
    // The length is worked out here from the two bounds, so a part from 10 to 25 seconds shows the
    // text for 15.
    m_summary->setText(editorTimeText(start) + QStringLiteral(" – ") + editorTimeText(end) + QStringLiteral(" · ") +
                       editorTimeText(end - start) + QStringLiteral(" · ") + size);
    m_play->setAccessibleName(QStringLiteral("Play part ") + number + QStringLiteral(" and set its end where you stop"));
    m_trash->setAccessibleName(QStringLiteral("Remove the split point of part ") + number);
    // The caller decides whether there is a point to remove; playing stays possible either way.
    m_trash->setEnabled(canRemove);
}

QString EditorSplitRow::titleText() const
{
    return m_title->text();
}

QString EditorSplitRow::summaryText() const
{
    return m_summary->text();
}

// A parent widget paints before its children, so the badge's circle lands under its number. The
// badge is a direct child, so its geometry is already in this row's coordinates.
void EditorSplitRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    olvex::fillRoundedRect(painter, rect(), kRadius, olvex::OlvexTheme::chrome(this));
    painter.setPen(Qt::NoPen);
    painter.setBrush(olvex::OlvexTheme::control(this));
    painter.drawEllipse(QRectF(m_badge->geometry()));
}

} // namespace varnel
