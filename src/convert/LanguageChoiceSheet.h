#pragma once

#include "convert/ConvertModel.h"

#include <QDialog>
#include <QList>

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace varnel {

// Asks which audio languages a join or a video export keeps. The ticks live in the model's
// pending choice (the last ticked one can't be unticked); Return confirms, Escape cancels and
// queues nothing. Main thread.
class LanguageChoiceSheet : public QDialog {
    Q_OBJECT
public:
    LanguageChoiceSheet(const ConvertModel::LanguageChoice& choice, ConvertModel& convert, QWidget* parent = nullptr);

    const ConvertModel::LanguageChoice& choice() const { return m_choice; }
    QString titleText() const;
    QString fileLine() const;
    QList<QCheckBox*> checkBoxes() const { return m_boxes; }
    QAbstractButton* confirmButton() const { return m_confirm; }
    QAbstractButton* cancelButton() const { return m_cancel; }

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setTicked(int position, bool ticked);
    void refreshTicks();

    ConvertModel::LanguageChoice m_choice;
    ConvertModel& m_convert;
    QList<QCheckBox*> m_boxes;
    QAbstractButton* m_confirm;
    QAbstractButton* m_cancel;
};

} // namespace varnel
