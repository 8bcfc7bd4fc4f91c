/*
 * Paints and describes a single pickable file as one checkable button. The constructor settles
 * everything that depends on the path: the displayed name, the accessibility texts and whether the
 * file counts as video. Painting then reads only those stored values and the checked state, so a
 * repaint works nothing out from the path again.
 */
#include "editor/EditorSecurePickerRow.h"

#include "library/AudioDecodeTier.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"

#include <QFileInfo>
#include <QPainter>

namespace varnel {

EditorSecurePickerRow::EditorSecurePickerRow(const QString& path, const QString& detail, QWidget* parent)
    : QAbstractButton(parent)
    , m_path(path)
    , m_detail(detail)
    , m_isVideo(decode_tier::isVideoFile(path))
{
    // Checkable makes QAbstractButton flip the tick on a click or the space key, and paintEvent
    // reads it through isChecked().
    setCheckable(true);
    setText(QFileInfo(path).fileName());
    setAccessibleName(text());
    setAccessibleDescription(detail);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
}

QSize EditorSecurePickerRow::sizeHint() const
{
    return {440, kHeight};
}

void EditorSecurePickerRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int middle = height() / 2;
    qreal x = 4;
    const QRectF box(x, middle - 9, 18, 18);
    if (isChecked())
        olvex::OlvexIcons::paint(painter, box, olvex::OlvexSymbol("checkmark.square.fill"), olvex::OlvexTheme::accent(this));
    else
        olvex::OlvexIcons::paint(painter, box, olvex::OlvexSymbol("square"), olvex::OlvexTheme::textTertiary(this));
    // x runs left to right: the tick box covers 4 to 22, the kind icon 30 to 46, and the text
    // starts at 54.
    x += 18 + 8;
    const QRectF kind(x, middle - 8, 16, 16);
    olvex::OlvexIcons::paint(painter, kind, m_isVideo ? QString(olvex::OlvexSymbol("film")) : QString(olvex::OlvexSymbol("music.note")),
                             olvex::OlvexTheme::accent(this));
    x += 16 + 8;

    // What remains after the icons, less 4 at the right edge: a row 440 wide leaves 440 - 54 - 4 =
    // 382 for both lines. Longer text is elided to that width.
    const qreal width = this->width() - x - 4;
    QFont nameFont = olvex::OlvexTheme::font(13, QFont::Normal);
    QFont detailFont = olvex::OlvexTheme::font(11, QFont::Normal);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics detailMetrics(detailFont);
    // Centres the two lines as one block from their real font heights, so they stay centred if the
    // theme's fonts change.
    const qreal top = middle - (nameMetrics.height() + detailMetrics.height()) / 2.0;
    painter.setFont(nameFont);
    painter.setPen(olvex::OlvexTheme::textPrimary(this));
    painter.drawText(QRectF(x, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(text(), Qt::ElideMiddle, int(width)));
    painter.setFont(detailFont);
    painter.setPen(olvex::OlvexTheme::textSecondary(this));
    painter.drawText(QRectF(x, top + nameMetrics.height(), width, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     detailMetrics.elidedText(m_detail, Qt::ElideRight, int(width)));
}

} // namespace varnel
