#pragma once

// What a list page shows when it has nothing: a large secondary symbol, a headline title
// and, when given, a description, centred. Texts are plain. Main thread.

#include <QWidget>

#include <optional>

class QLabel;

namespace olvex {

class OlvexEmptyState : public QWidget {
public:
    OlvexEmptyState(const QString& title, const QString& systemImage,
                    const std::optional<QString>& description = std::nullopt, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }
    // Null without a description.
    QLabel* descriptionLabel() const { return m_description; }

private:
    QLabel* m_title;
    QLabel* m_description = nullptr;
};

} // namespace olvex
