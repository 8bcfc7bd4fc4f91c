/*
 * Builds a modal question with two buttons and turns the way it closes into a yes or no. The
 * buttons end the dialog through accept and reject, and ask runs it on the stack and compares the
 * result. The dialog itself has a translucent background; the visible card is painted into the
 * rectangle left inside the shadow margins. Those margins also enter the fixed width and the
 * layout, so the three places must agree.
 */
#include "sharedui/OlvexConfirmDialog.h"

#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexCard.h"
#include "sharedui/OlvexFonts.h"
#include "sharedui/OlvexText.h"
#include "sharedui/OlvexTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace olvex {

OlvexConfirmDialog::OlvexConfirmDialog(const OlvexConfirmation& confirmation, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground); // the card paints its own rounded shape and shadow
    setWindowTitle(confirmation.title);
    setModal(true);
    // Adds the shadow room so that the card itself keeps its width: 380 + 14 + 14 = 408 px. With
    // 20 px of padding on each side, the text column is 340 px wide.
    setFixedWidth(kWidth + OlvexCard::kShadowMargins.left() + OlvexCard::kShadowMargins.right());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(OlvexCard::kShadowMargins + QMargins(kPadding, kPadding, kPadding, kPadding));
    layout->setSpacing(10);
    m_title = plainLabel(confirmation.title, textStyleFont(OlvexTextStyle::headline), OlvexTheme::textPrimary(this), this);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_message = plainLabel(confirmation.message, textStyleFont(OlvexTextStyle::callout), OlvexTheme::textSecondary(this), this);
    m_message->setWordWrap(true);
    // An empty message is hidden so that it leaves no blank row between the title and the buttons.
    m_message->setVisible(!confirmation.message.isEmpty());
    layout->addWidget(m_message);
    layout->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new OlvexButton(confirmation.cancelTitle, OlvexButtonStyle::secondary, this);
    m_confirm = new OlvexButton(confirmation.confirmTitle,
        confirmation.destructive ? OlvexButtonStyle::danger : OlvexButtonStyle::primary, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);

    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QAbstractButton::clicked, this, &QDialog::accept);
    // A destructive action is never the one Return picks by accident.
    (confirmation.destructive ? static_cast<QWidget*>(m_cancel) : m_confirm)->setFocus();
}

bool OlvexConfirmDialog::ask(QWidget* parent, const OlvexConfirmation& confirmation)
{
    // Uses the window that holds the parent, since the parent may be a small control inside it;
    // without a parent the dialog stands alone.
    OlvexConfirmDialog dialog(confirmation, parent ? parent->window() : nullptr);
    // Runs a nested event loop, so timers and other events are still handled while the caller
    // waits.
    return dialog.exec() == QDialog::Accepted;
}

void OlvexConfirmDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    OlvexCard::paintCard(painter, QRectF(rect()).marginsRemoved(OlvexCard::kShadowMargins.toMarginsF()), this);
}

} // namespace olvex
