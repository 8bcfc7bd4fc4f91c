#pragma once

#include "convert/ConvertJob.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QToolButton;

namespace olvex {
class OlvexButton;
class OlvexThickProgress;
} // namespace olvex

namespace varnel {

// One job in the jobs card: its state icon, the output's file name over the job's label and
// source (or its failure text), and the state's accessory: a progress bar, a spinner before the
// first estimate, a remove button while waiting, "Reveal" once done. Main thread.
class ConvertJobRow : public QWidget {
    Q_OBJECT
public:
    enum class Accessory { Progress, Spinner, Remove, Reveal, None };

    explicit ConvertJobRow(QWidget* parent = nullptr);
    void setJob(const ConvertJob& job);
    const ConvertJob& job() const { return m_job; }

    QString iconSymbol() const { return m_symbol; }
    QString nameText() const { return m_name; }
    QString secondLine() const;
    Accessory accessory() const { return m_accessory; }
    QAbstractButton* removeButton() const;
    QAbstractButton* revealButton() const;

signals:
    void removeRequested(const ConvertJob& job);
    void revealRequested(const QString& output);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateIcon();

    ConvertJob m_job;
    QString m_symbol;
    QString m_name;
    Accessory m_accessory = Accessory::None;
    QLabel* m_icon;
    QLabel* m_nameLabel;
    QLabel* m_detail;
    olvex::OlvexThickProgress* m_progress;
    QProgressBar* m_spinner;
    QToolButton* m_remove;
    olvex::OlvexButton* m_reveal;
};

} // namespace varnel
