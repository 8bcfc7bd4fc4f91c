#pragma once

// The kit's row of page tabs: one pill per segment, then free space, then a trailing
// widget of the caller's. With fewer than two segments the bar shows nothing at all, its
// trailing widget included. Like the rail, the caller owns the selection: a clicked pill
// sets it and emits selectionWritten, also when it was already selected. Main thread.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace olvex {

struct OlvexSegment {
    QString id;
    QString title; // the pill's text; also tooltip and accessible name
    friend bool operator==(const OlvexSegment&, const OlvexSegment&) = default;
};

class OlvexSegmentBar : public QWidget {
    Q_OBJECT
public:
    explicit OlvexSegmentBar(QWidget* parent = nullptr);

    void setSegments(const QList<OlvexSegment>& segments);
    QList<OlvexSegment> segments() const { return m_segments; }
    void setSelection(const QString& id);
    QString selection() const { return m_selection; }
    // The caller's widget at the trailing end; the bar takes ownership. Null removes it.
    void setTrailingWidget(QWidget* trailing);
    QList<QWidget*> pills() const { return m_pills; }

signals:
    void selectionWritten(const QString& id);

private:
    void rebuild();
    void updateVisibility();

    QList<OlvexSegment> m_segments;
    QString m_selection;
    QHBoxLayout* m_row;
    QList<QWidget*> m_pills;
    QPointer<QWidget> m_trailing;
};

} // namespace olvex
