#pragma once

// The kit's confirmation: a dark, frameless card over the window that asks one question,
// with the question as its title, a plain-text explanation, a Cancel button and the
// confirming button (in the danger look when the action destroys something). No icon.
// Escape and Cancel decline; only the confirming button confirms. Main thread.

#include <QDialog>

class QLabel;

namespace olvex {

class OlvexButton;

struct OlvexConfirmation {
    QString title;   // the question, "Clear Recently Played?"
    QString message; // what the action does and what it leaves alone
    QString confirmTitle;
    bool destructive = false;
    QString cancelTitle = QStringLiteral("Cancel");
};

class OlvexConfirmDialog : public QDialog {
public:
    static constexpr int kWidth = 380;
    static constexpr int kPadding = 20;

    explicit OlvexConfirmDialog(const OlvexConfirmation& confirmation, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* messageLabel() const { return m_message; }
    OlvexButton* confirmButton() const { return m_confirm; }
    OlvexButton* cancelButton() const { return m_cancel; }

    // Shows the question modal to `parent`'s window and waits for the answer: true only
    // when the user chose the confirming button.
    static bool ask(QWidget* parent, const OlvexConfirmation& confirmation);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_message;
    OlvexButton* m_confirm;
    OlvexButton* m_cancel;
};

} // namespace olvex
