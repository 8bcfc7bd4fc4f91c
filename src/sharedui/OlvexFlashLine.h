#pragma once

// The cinema look's flash line: a short message on a dark rounded panel that shows for
// holdSeconds after its text last changed, fading in and out over 0.2 s. Setting the same
// text again does not restart the wait; an empty text hides it at once. The wait starts
// when the line is made with a text. Main thread.

#include <QTimer>
#include <QWidget>

class QVariantAnimation;

namespace olvex {

class OlvexFlashLine : public QWidget {
public:
    static constexpr double holdSeconds = 3.0;

    explicit OlvexFlashLine(const QString& text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    // Whether the message is showing (true from a new non-empty text until its wait ends).
    bool isShowing() const { return m_showing; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setShowing(bool showing);

    QString m_text;
    bool m_showing = false;
    double m_opacity = 0;
    QTimer m_hold;
    QVariantAnimation* m_fade;
};

} // namespace olvex
