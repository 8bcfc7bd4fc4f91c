#pragma once

// The cinema look's count badge: the whole count in bold tabular digits on a gold capsule
// at least 22 × 22 px (a circle for short counts). No upper cap. Main thread.

#include <QWidget>

#include <cstdint>

namespace olvex {

class OlvexCountBadge : public QWidget {
public:
    explicit OlvexCountBadge(std::int64_t count, QWidget* parent = nullptr);
    void setCount(std::int64_t count);
    std::int64_t count() const { return m_count; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t m_count;
};

} // namespace olvex
