#pragma once

// The kit's vertical navigation rail: one button per item (a symbol over a short title),
// then free space, then a foot with an optional badge above a widget of the caller's.
// The caller owns the selection: the rail marks the item whose id equals selection() and,
// when an item is clicked (or its Ctrl+digit pressed), sets it and emits selectionWritten
// — also when the item was already selected. Main thread.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;
class QShortcut;

namespace olvex {

struct OlvexRailItem {
    QString id;
    QString title;       // shown under the symbol; also tooltip and accessible name
    QString systemImage; // a symbol of OlvexIcons
    friend bool operator==(const OlvexRailItem&, const OlvexRailItem&) = default;
};

struct OlvexRailBadge {
    QString text;
    QColor tint; // text; fill at 0.14; border at 0.35
    QString help;
};

class OlvexRailBadgeView;

class OlvexActivityRail : public QWidget {
    Q_OBJECT
public:
    explicit OlvexActivityRail(QWidget* parent = nullptr);

    void setItems(const QList<OlvexRailItem>& items);
    QList<OlvexRailItem> items() const { return m_items; }
    void setSelection(const QString& id);
    QString selection() const { return m_selection; }
    void setBadge(const std::optional<OlvexRailBadge>& badge);
    // Ctrl+1 … Ctrl+9 press the first nine items (window-wide).
    void setKeyboardShortcuts(bool enabled);
    bool keyboardShortcuts() const { return m_keyboardShortcuts; }
    // The caller's widget at the very foot; the rail takes ownership. Null removes it.
    void setBottomWidget(QWidget* bottom);
    // The item buttons, top to bottom (for the shell's focus chain and for tests).
    QList<QWidget*> itemButtons() const;
    // The badge at the foot (hidden without a badge).
    QWidget* badgeView() const;

    // The title as the rail lays it out: at most two lines in the eyebrow font, shrunk to
    // 90 % before the second line is elided. `usedFont` receives the font chosen.
    static QStringList titleLines(const QString& title, QFont* usedFont = nullptr);

signals:
    void selectionWritten(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildItems();
    void rebuildShortcuts();
    void activate(const QString& id);

    QList<OlvexRailItem> m_items;
    QString m_selection;
    bool m_keyboardShortcuts = false;
    QVBoxLayout* m_itemsLayout;
    QVBoxLayout* m_footLayout;
    OlvexRailBadgeView* m_badgeView;
    QPointer<QWidget> m_bottom;
    QList<QWidget*> m_buttons;
    QList<QShortcut*> m_shortcuts;
};

} // namespace olvex
