/*
 * Mirrors the model's job list as rows and hands clicks back to the model. syncRows runs once at
 * construction, for jobs already queued, and again on each jobsChanged, matching rows to jobs by
 * id through m_rowsByJob.
 */
#include "convert/ConvertJobsCard.h"

#include "convert/ConvertJobRow.h"
#include "convert/ConvertModel.h"
#include "platform/FileReveal.h"
#include "sharedui/OlvexButton.h"
#include "sharedui/OlvexCard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace varnel {

ConvertJobsCard::ConvertJobsCard(ConvertModel& convert, QWidget* parent)
    : QWidget(parent)
    , m_convert(convert)
    , m_card(new olvex::OlvexCard(QStringLiteral("Jobs"), this))
    , m_rows(new QVBoxLayout)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    m_rows->setSpacing(8);
    m_card->contentLayout()->addLayout(m_rows);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new olvex::OlvexButton(QStringLiteral("Cancel"), olvex::OlvexButtonStyle::tertiary, m_card);
    cancel->setToolTip(QStringLiteral("Stop the running job and clear the queue. The part-written file is deleted; "
                                      "your originals are never touched."));
    auto* clear = new olvex::OlvexButton(QStringLiteral("Clear Finished"), olvex::OlvexButtonStyle::tertiary, m_card);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(clear);
    m_card->contentLayout()->addLayout(buttons);
    m_cancel = cancel;
    m_clearFinished = clear;

    connect(cancel, &QAbstractButton::clicked, this, [this] { m_convert.cancelAll(); });
    connect(clear, &QAbstractButton::clicked, this, [this] { m_convert.clearFinished(); });
    connect(&m_convert, &ConvertModel::jobsChanged, this, &ConvertJobsCard::syncRows);
    connect(&m_convert, &ConvertModel::isRunningChanged, this, [this](bool running) { m_cancel->setVisible(running); });
    // The signal reports changes only, so a card made while the queue runs has to read the current
    // state itself.
    m_cancel->setVisible(m_convert.isRunning());
    syncRows();
}

QList<ConvertJobRow*> ConvertJobsCard::rows() const
{
    QList<ConvertJobRow*> ordered;
    for (int i = 0; i < m_rows->count(); ++i) {
        // Read from the layout because the hash has no order.
        if (auto* row = qobject_cast<ConvertJobRow*>(m_rows->itemAt(i)->widget()))
            ordered.append(row);
    }
    return ordered;
}

void ConvertJobsCard::syncRows()
{
    QHash<QUuid, ConvertJobRow*> kept;
    for (const ConvertJob& job : m_convert.jobs()) {
        // take() empties the old hash as jobs are matched, so what is left after the loop belongs
        // to jobs no longer listed. With rows A and B and jobs B and C, B is reused, C is made and
        // A is left over.
        ConvertJobRow* row = m_rowsByJob.take(job.id);
        if (!row) {
            row = new ConvertJobRow(m_card);
            connect(row, &ConvertJobRow::removeRequested, this, [this](const ConvertJob& job) { m_convert.remove(job); });
            connect(row, &ConvertJobRow::revealRequested, this, [](const QString& output) { FileReveal::reveal(output); });
        }
        row->setJob(job);
        kept.insert(job.id, row);
    }
    for (ConvertJobRow* gone : std::as_const(m_rowsByJob)) {
        gone->hide();
        // Deletion is deferred because a row's own remove click can lead here through the model
        // while that row is still emitting its signal. It is hidden first, since it lives until
        // control returns to the event loop.
        gone->deleteLater();
    }
    m_rowsByJob = kept;
    // Queue order: take the rows out and put them back in the model's order.
    while (m_rows->count() > 0)
        delete m_rows->takeAt(0);
    // Emptying the layout deleted its items, not the row widgets, so the same rows can be added
    // again.
    for (const ConvertJob& job : m_convert.jobs()) {
        ConvertJobRow* row = m_rowsByJob.value(job.id);
        m_rows->addWidget(row);
        row->show(); // a row made while the card is on screen isn't shown by its parent
    }
}

} // namespace varnel
