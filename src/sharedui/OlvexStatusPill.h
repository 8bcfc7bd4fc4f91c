#pragma once

// The cinema look's status pill: semibold text in a tone's colour on a capsule of the same
// colour at 0.15. Main thread.

#include <QColor>
#include <QWidget>

namespace olvex {

class OlvexStatusPill : public QWidget {
public:
    enum class Tone { good, warn, bad, info, neutral };
    static QColor toneColor(Tone tone);

    OlvexStatusPill(const QString& text, Tone tone, QWidget* parent = nullptr);
    void setText(const QString& text);
    void setTone(Tone tone);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Tone m_tone;
};

} // namespace olvex
