/*
 * Builds a row of exclusive mode buttons beside a breadcrumb and turns clicks on either into
 * signals. The button group uses the mode's integer value as button id, which ties clicks,
 * setMode() and the segment table together. Calls from the owner go the other way, into the
 * buttons and the breadcrumb.
 */
#include "pages/SecureViewBar.h"

#include "secure/SecureBreadcrumb.h"
#include "sharedui/OlvexIcons.h"
#include "sharedui/OlvexTheme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace varnel {
namespace {

struct ModeSegment {
    SecureViewMode mode;
    const char* symbol;
    const char* help;
};

// The buttons appear in this order, from left to right.
constexpr ModeSegment kSegments[] = {
    {SecureViewMode::tree, "list.bullet.indent", "Tree view"},
    {SecureViewMode::icons, "square.grid.2x2", "Icon view"},
    {SecureViewMode::details, "list.bullet.rectangle", "Detail view"},
};

} // namespace

SecureViewBar::SecureViewBar(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 7, 16, 7);
    row->setSpacing(12);

    auto* picker = new QHBoxLayout;
    picker->setSpacing(0);
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    // The colour and pixel ratio are read once here and rendered into the icons, which keep them
    // afterwards.
    const QColor tint = olvex::OlvexTheme::textPrimary(this);
    for (const ModeSegment& segment : kSegments) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolTip(QString::fromLatin1(segment.help));
        button->setAccessibleName(QString::fromLatin1(segment.help));
        const QImage glyph = olvex::OlvexIcons::render(QString::fromLatin1(segment.symbol), QSizeF(14, 14), tint, devicePixelRatioF());
        button->setIcon(QIcon(QPixmap::fromImage(glyph)));
        m_modes->addButton(button, int(segment.mode));
        picker->addWidget(button);
    }
    row->addLayout(picker);
    // idClicked comes from clicks and not from setChecked(), so setMode() never echoes back as
    // modeChosen.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) { emit modeChosen(SecureViewMode(id)); });

    m_crumbs = new SecureBreadcrumb(this);
    row->addWidget(m_crumbs, 1);
    connect(m_crumbs, &SecureBreadcrumb::pathChosen, this, &SecureViewBar::pathChosen);
    // Needs both the button group and the breadcrumb, so it comes last.
    setMode(SecureViewMode::tree);
}

void SecureViewBar::setMode(SecureViewMode mode)
{
    // Checking one button unchecks the previous one, as the group is exclusive.
    if (QAbstractButton* button = m_modes->button(int(mode)))
        button->setChecked(true);
    m_crumbs->setVisible(mode != SecureViewMode::tree);
}

void SecureViewBar::setCrumbs(QList<FolderNode> roots, const std::optional<QString>& path)
{
    m_crumbs->setRoots(std::move(roots));
    m_crumbs->setCurrentPath(path);
}

void SecureViewBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The alpha is 0.10 * 255 = 25.5, cut to 25: a faint dark layer over whatever lies behind.
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.10 * 255)));
}

} // namespace varnel
