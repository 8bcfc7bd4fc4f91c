#pragma once

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace olvex {
class OlvexCard;
}

namespace varnel {

class ConvertJobRow;
class ConvertModel;

// The "Jobs" card: a row per queued job in queue order, "Cancel" while the queue runs and
// "Clear Finished" always. It follows the model's changes; rows are kept per job and updated in
// place, so progress doesn't rebuild the card. Main thread.
class ConvertJobsCard : public QWidget {
    Q_OBJECT
public:
    explicit ConvertJobsCard(ConvertModel& convert, QWidget* parent = nullptr);

    QList<ConvertJobRow*> rows() const;
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* clearFinishedButton() const { return m_clearFinished; }

private:
    void syncRows();

    ConvertModel& m_convert;
    olvex::OlvexCard* m_card;
    QVBoxLayout* m_rows;
    QHash<QUuid, ConvertJobRow*> m_rowsByJob;
    QAbstractButton* m_cancel;
    QAbstractButton* m_clearFinished;
};

} // namespace varnel
