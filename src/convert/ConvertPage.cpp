/*
 * Builds the page in one of two forms: a given editor filling it, or an empty state above a
 * scrolling jobs card. Only the second form listens to the model, hiding the card while no job is
 * listed and keeping one language sheet in step with the pending question.
 */
#include "convert/ConvertPage.h"

#include "convert/ConvertJobsCard.h"
#include "convert/ConvertModel.h"
#include "convert/LanguageChoiceSheet.h"
#include "sharedui/OlvexBackdrop.h"
#include "sharedui/OlvexEmptyState.h"
#include "sharedui/OlvexIcons.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace varnel {

ConvertPage::ConvertPage(ConvertModel& convert, QWidget* parent)
    : QWidget(parent)
    , m_convert(convert)
    , m_jobs(new ConvertJobsCard(convert))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* backdrop = new olvex::OlvexBackdrop(this);
    outer->addWidget(backdrop);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(new olvex::OlvexEmptyState(
                          QStringLiteral("Convert"), olvex::OlvexSymbol("arrow.triangle.2.circlepath"),
                          QStringLiteral("The editor isn't part of this build yet. Conversions show their progress here."),
                          backdrop),
                      1);
    auto* scroll = new QScrollArea(backdrop);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    m_jobs->setAutoFillBackground(false);
    // The scroll area takes ownership of the card, which was made without a parent.
    scroll->setWidget(m_jobs);
    layout->addWidget(scroll, 2);

    const auto showJobs = [this, scroll] { scroll->setVisible(!m_convert.jobs().isEmpty()); };
    connect(&m_convert, &ConvertModel::jobsChanged, this, showJobs);
    // The signals report changes only, so the state at construction is applied by hand, here and
    // for the pending question below.
    showJobs();
    connect(&m_convert, &ConvertModel::pendingLanguageChoiceChanged, this, &ConvertPage::followPendingChoice);
    followPendingChoice();
}

// Connects nothing to the model, so `m_jobs` and `m_sheet` stay null in this form.
ConvertPage::ConvertPage(ConvertModel& convert, const EditorBuilder& editor, QWidget* parent)
    : QWidget(parent)
    , m_convert(convert)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_editor = editor(convert);
    m_editor->setParent(this);
    outer->addWidget(m_editor);
}

LanguageChoiceSheet* ConvertPage::languageSheet() const
{
    return m_sheet;
}

void ConvertPage::followPendingChoice()
{
    const auto& pending = m_convert.pendingLanguageChoice();
    if (m_sheet && (!pending || pending->id != m_sheet->choice().id)) {
        // Answered elsewhere, or replaced by a newer question: this sheet is done.
        m_sheet->hide();
        // Deferred, because the change may have been set off from within the sheet itself.
        m_sheet->deleteLater();
        // Cleared at once: the deferred delete would leave the pointer set, and the check below
        // would then skip opening the sheet for a newer question.
        m_sheet = nullptr;
    }
    if (!pending || m_sheet)
        return;
    m_sheet = new LanguageChoiceSheet(*pending, m_convert, this);
    m_sheet->setWindowModality(Qt::WindowModal);
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
}

} // namespace varnel
