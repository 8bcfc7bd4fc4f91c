#pragma once

#include <QWidget>

class QVariantAnimation;

namespace varnel {

// A gold frame around one content widget: a gold-to-deep-gold gradient in a rounded
// rectangle (radius 6), a thin gold outline and a gold glow, and, unless the user asked for
// less motion, a white band 0.6 of the content's width that sweeps from 1.5 widths left of
// the content to 1.5 widths right of it every 2.4 s, forever. The band starts at -1.5 each
// time a shimmer is made. Main thread only.
class GoldShimmer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kStartPhase = -1.5;
    static constexpr double kEndPhase = 1.5;
    static constexpr int kSweepMs = 2400;
    static constexpr int kGlowMargin = 4;

    // Takes ownership of `content`.
    explicit GoldShimmer(QWidget* content, QWidget* parent = nullptr);

    // The band's position in content widths.
    double phase() const { return m_phase; }
    bool isAnimating() const;
    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_content;
    double m_phase = kStartPhase;
    QVariantAnimation* m_animation;
};

} // namespace varnel
