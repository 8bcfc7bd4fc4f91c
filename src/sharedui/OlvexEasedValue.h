#pragma once

// A 0…1 amount that eases toward its target (ease-out over OlvexMotion::kEaseMs) and
// repaints its owner on every step; it jumps at once when reduce motion is set. Kit
// controls keep one per animated state (hover, press, selection). Main thread.

class QVariantAnimation;
class QWidget;

namespace olvex {

// Kept as a member of its owner, so it goes (with its animation) before the owner does.
class OlvexEasedValue {
public:
    explicit OlvexEasedValue(QWidget* owner, int durationMs = 0);
    ~OlvexEasedValue();
    OlvexEasedValue(const OlvexEasedValue&) = delete;
    OlvexEasedValue& operator=(const OlvexEasedValue&) = delete;
    void setTarget(bool on);
    bool target() const { return m_target; }
    double value() const { return m_value; }

private:
    QWidget* m_owner;
    QVariantAnimation* m_animation;
    bool m_target = false;
    double m_value = 0;
};

} // namespace olvex
