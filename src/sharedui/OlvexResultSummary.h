#pragma once

// The outcome of an operation over many items: a row of labelled counts (with an optional
// "Dismiss" button), an optional note, and one selectable line per failed item. It only
// draws what its owner passes in. Texts are plain. Main thread.

#include <QColor>
#include <QList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;

namespace olvex {

class OlvexButton;

class OlvexResultSummary : public QWidget {
public:
    struct Count {
        enum class Emphasis { primary, neutral, failure };
        QString label;
        std::int64_t value = 0;
        Emphasis emphasis = Emphasis::neutral;
    };
    struct Failure {
        QString name;
        QString reason;
    };

    // Accent for primary (zero included); secondary for neutral or values below 1; else
    // danger (a failure count of 1 or more).
    static QColor figureColor(const Count& count, const QWidget* drawnIn = nullptr);
    // "• name: reason".
    static QString failureLine(const Failure& failure);

    OlvexResultSummary(const QList<Count>& counts, const std::optional<QString>& note, const QList<Failure>& failures,
                       std::function<void()> onDismiss = {}, QWidget* parent = nullptr);

    QList<QLabel*> figureLabels() const { return m_figures; }
    QList<QLabel*> failureLabels() const { return m_failures; }
    QLabel* noteLabel() const { return m_note; }
    OlvexButton* dismissButton() const { return m_dismiss; }

private:
    QList<QLabel*> m_figures;
    QList<QLabel*> m_failures;
    QLabel* m_note = nullptr;
    OlvexButton* m_dismiss = nullptr;
    std::function<void()> m_onDismiss;
};

} // namespace olvex
