#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QCheckBox;

namespace varnel {

class LegalAcceptanceModel;
class LegalDocumentReader;

// The first-run gate shown instead of the workspace shell until the current legal documents
// are accepted: a welcome, the document reader, two boxes, "Save Documents…", "Quit" and
// "Accept and Continue" (the default button, enabled only while both boxes are ticked). An
// acceptance that fails to record leaves the view as it was, boxes ticked, to try again; the
// application swaps in the shell when the model reports the acceptance.
//
// Main thread only; the model must outlive the view.
class LegalAcceptanceView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 640;

    // What the buttons call outside the view; tests replace them.
    struct Hooks {
        // Asks for the file to save to, proposing `proposedName`; empty when cancelled.
        std::function<QString(const QString& proposedName)> chooseSavePath;
        // Tells the user that saving failed.
        std::function<void(const QString& message)> showError;
        std::function<void()> quit;
    };

    explicit LegalAcceptanceView(LegalAcceptanceModel& model, QWidget* parent = nullptr);
    LegalAcceptanceView(LegalAcceptanceModel& model, Hooks hooks, QWidget* parent = nullptr);

    QCheckBox* termsBox() const { return m_terms; }
    QCheckBox* privacyBox() const { return m_privacy; }
    QAbstractButton* acceptButton() const { return m_accept; }
    QAbstractButton* saveButton() const { return m_save; }
    QAbstractButton* quitButton() const { return m_quit; }
    LegalDocumentReader* reader() const { return m_reader; }

    // "Accept and Continue": records the acceptance with both boxes' states. Does nothing
    // unless both are ticked.
    void accept();
    void saveDocuments();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateAcceptEnabled();

    LegalAcceptanceModel& m_model;
    Hooks m_hooks;
    LegalDocumentReader* m_reader;
    QCheckBox* m_terms;
    QCheckBox* m_privacy;
    QAbstractButton* m_accept;
    QAbstractButton* m_save;
    QAbstractButton* m_quit;
};

} // namespace varnel
