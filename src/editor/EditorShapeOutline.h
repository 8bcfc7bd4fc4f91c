#pragma once

#include "editor/EditorMode.h"

#include <QRectF>
#include <QSizeF>
#include <QVector>
#include <QWidget>

#include <optional>

namespace varnel {

// Drawn over the preview's picture: the frame of the chosen crop or output shape, and a badge
// for a chosen turn. A cut darkens what it removes and is stroked solid; added space is
// stroked dashed and may reach past the picture. Takes no clicks. Main thread.
class EditorShapeOutline final : public QWidget {
public:
    struct Outline {
        QSizeF source;                 // the picture as displayed; empty: nothing is drawn
        std::optional<double> target;  // the frame's width ÷ height; none: no frame
        bool addSpace = false;
        EditorTurn turn = EditorTurn::None;
        bool operator==(const Outline&) const = default;
    };

    static constexpr double kLineWidth = 2;

    explicit EditorShapeOutline(QWidget* parent = nullptr);
    void setOutline(const Outline& outline);
    const Outline& outline() const { return m_outline; }

    // Where a letterboxing view draws a `source` picture in `area`; empty without a source size.
    static QRectF pictureRect(const QSizeF& source, const QSizeF& area);
    // The frame of ratio `ratio` cut out of `picture`, centred on it.
    static QRectF cutFrame(const QRectF& picture, double ratio);
    // The frame of ratio `ratio` that holds all of `picture`, shrunk (never grown) to fit
    // `area` and centred in it.
    static QRectF spaceFrame(const QRectF& picture, double ratio, const QSizeF& area);
    // The frame drawn for `outline` in `area`, if any (a quarter turn swaps the ratio).
    static std::optional<QRectF> frameRect(const Outline& outline, const QSizeF& area);
    // "6 on, 4 off" in the pen widths QPen counts dashes in.
    static QVector<qreal> dashPattern() { return {6 / kLineWidth, 4 / kLineWidth}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Outline m_outline;
};

} // namespace varnel
