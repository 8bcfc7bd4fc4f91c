#pragma once

#include <QDialog>
#include <QList>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace varnel {

class ToolSetupSource;
struct ToolSetupRow;

// The Tools sheet: whether ffmpeg and ffprobe are there and where they come from, with
// Install, Retry and "Install Missing Tools" while the download shows in the row. It draws
// only what the model holds and redraws on every change of its rows; showing it refreshes the
// model. Closing it does not stop a download. Main thread only; the model must outlive it.
class ToolSetupView : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;

    explicit ToolSetupView(ToolSetupSource& model, QWidget* parent = nullptr);

    // The status line a row shows: the version, " · ", the source, ": " and the path when
    // found; "Downloading… N%" (the fraction × 100 cut to a whole number); the failure
    // message; the tool's purpose when missing. Pure.
    static QString statusLine(const ToolSetupRow& row);
    // The row's button title: "Retry" when failed, "Install" when missing, else empty.
    static QString buttonTitle(const ToolSetupRow& row);
    // The explanation under the title, with the pinned ffmpeg version and download host.
    static QString explanation();

    // The row widgets' status labels and buttons, in row order (buttons may be null).
    QList<QLabel*> statusLabels() const { return m_statusLabels; }
    QList<QAbstractButton*> rowButtons() const { return m_rowButtons; }
    QAbstractButton* installMissingButton() const { return m_installMissing; }
    QAbstractButton* doneButton() const { return m_done; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildRows();

    ToolSetupSource& m_model;
    QVBoxLayout* m_rowsLayout;
    QList<QWidget*> m_rowWidgets;
    QList<QLabel*> m_statusLabels;
    QList<QAbstractButton*> m_rowButtons;
    QAbstractButton* m_installMissing;
    QAbstractButton* m_done;
};

} // namespace varnel
