#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace varnel {

// A titled card of the options panel: the title at 15 semibold, an optional short text at the
// header's right end, the rows 8 apart below, all inset 12 on a surface-filled rounded
// rectangle with a hairline border drawn inside its edge. As wide as its parent allows.
class EditorCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 12;
    static constexpr int kSpacing = 8;
    static constexpr double kRadius = 12;
    static constexpr int kCaptionWidth = 64;
    static constexpr int kRowSpacing = 12;

    explicit EditorCard(const QString& title, std::optional<QString> trailing = std::nullopt, QWidget* parent = nullptr);

    QString title() const;
    std::optional<QString> trailing() const;
    void setTrailing(const std::optional<QString>& trailing);
    // The card's rows go here.
    QVBoxLayout* contentLayout() const { return m_content; }
    // Adds a labelled row (see labelledRow) and answers it.
    QWidget* addRow(const QString& caption, const QList<QWidget*>& controls);

    // One setting: the caption at 12 in a 64-wide column (empty for a row continuing the one
    // above), the controls 12 apart at their natural size, then a flexible gap.
    static QWidget* labelledRow(const QString& caption, const QList<QWidget*>& controls, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_trailing;
    QVBoxLayout* m_content;
};

} // namespace varnel
