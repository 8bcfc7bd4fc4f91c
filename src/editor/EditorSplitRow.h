#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace varnel {

// One part of the split list: its number in a badge, "Part n" over its times, length and size,
// a button that plays the part and one that removes its split point. The options panel keeps
// one row per part and shows a row again for another part when the list changes.
class EditorSplitRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 8;
    static constexpr int kSpacing = 12;
    static constexpr double kRadius = 8;
    static constexpr int kBadgeSize = 22;

    explicit EditorSplitRow(QWidget* parent = nullptr);

    // Part `part` (from 0) from `start` to `end` seconds; `size` is the summary's size text.
    void setPart(int part, double start, double end, const QString& size, bool canRemove);
    int part() const { return m_part; }
    double start() const { return m_start; }
    QString titleText() const;
    QString summaryText() const;
    QAbstractButton* playButton() const { return m_play; }
    QAbstractButton* trashButton() const { return m_trash; }

signals:
    void playRequested(int part, double start);
    void removeRequested(int part);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_part = 0;
    double m_start = 0;
    QLabel* m_badge;
    QLabel* m_title;
    QLabel* m_summary;
    QAbstractButton* m_play;
    QAbstractButton* m_trash;
};

} // namespace varnel
