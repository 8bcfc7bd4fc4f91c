#pragma once

#include <QWidget>

#include <array>

class QVariantAnimation;

namespace varnel {

// The small animated equaliser that marks the playing track: three 2-wide accent capsules
// framed 11 high. While animating each bar swings between its low and high height without
// end, each at its own pace (0.4, 0.52 and 0.64 s a way); when animation stops they settle
// at their low heights; under reduce motion they stand at their high heights. The animations
// run only while the widget is shown. Main thread.
class PlayingBars : public QWidget {
    Q_OBJECT
public:
    struct Heights {
        double low;
        double high;
    };
    static constexpr std::array<Heights, 3> kHeights{{{4, 10}, {10, 5}, {6, 11}}};

    explicit PlayingBars(bool isAnimating = false, QWidget* parent = nullptr);

    bool isAnimating() const { return m_isAnimating; }
    void setAnimating(bool animating);
    // Whether the bars are moving now (animating, shown, motion allowed).
    bool isMoving() const;
    // The height bar `index` has now, in points.
    double barHeight(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshAnimations();

    bool m_isAnimating;
    std::array<QVariantAnimation*, 3> m_animations{};
};

} // namespace varnel
