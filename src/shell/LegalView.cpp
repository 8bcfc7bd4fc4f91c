/*
 * Lays out the document reader above a row of two buttons and reaches the outside through the
 * hooks it was given. Saving runs from the path chooser to the shared save function, and a failure
 * goes to the error hook. Hooks may be unset, so each is tested before it is called. Hiding the
 * view puts the reader back to its first document.
 */
#include "shell/LegalView.h"

#include "shell/AppInfo.h"
#include "shell/LegalDocumentReader.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexDivider.h"
#include "sharedui/OlvexTheme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QVBoxLayout>

namespace varnel {
LegalView::LegalView(ShellWindowHooks hooks, QWidget* parent)
    : OlvexBackdrop(parent)
    , m_hooks(std::move(hooks))
{
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_reader = new LegalDocumentReader(this);
    layout->addWidget(m_reader, 1);
    layout->addWidget(olvex::olvexDivider(Qt::Horizontal, 0.35, this));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    m_save = new olvex::OlvexButton(QStringLiteral("Save Documents…"), olvex::OlvexButtonStyle::tertiary, this);
    m_support = new olvex::OlvexButton(QStringLiteral("Contact Support"), olvex::OlvexButtonStyle::tertiary, this);
    row->addWidget(m_save);
    row->addStretch(1);
    row->addWidget(m_support);
    layout->addLayout(row);

    connect(m_save, &QAbstractButton::clicked, this, [this] { saveDocuments(); });
    connect(m_support, &QAbstractButton::clicked, this, [this] {
        const QUrl mail = AppInfo::supportMailUrl();
        // An invalid address or an unset hook makes the click do nothing.
        if (mail.isValid() && m_hooks.openUrl)
            m_hooks.openUrl(mail);
    });
}

// False covers a missing chooser, a cancelled choice and a failed write alike, so a caller cannot
// tell them apart; only the failed write is reported to the user.
bool LegalView::saveDocuments()
{
    if (!m_hooks.chooseSavePath)
        return false;
    const QString path = m_hooks.chooseSavePath(legalDocumentsSaveName());
    if (path.isEmpty())
        return false;
    QString error;
    if (saveLegalDocuments(path, &error))
        return true;
    if (m_hooks.showError)
        m_hooks.showError(QString::fromLatin1(kSaveErrorTitle), error);
    return false;
}

void LegalView::hideEvent(QHideEvent* event)
{
    OlvexBackdrop::hideEvent(event);
    // A close (not a minimise) discards the reader's choice, as a new window would.
    if (!event->spontaneous())
        m_reader->setSelection(LegalDocuments::Document::Licence);
}

} // namespace varnel
