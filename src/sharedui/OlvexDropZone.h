#pragma once

// The kit's target area for dropping files: a wide dashed rounded panel with a symbol, a
// title, an optional detail line and an optional chooser button. It only draws: the owner
// accepts drops, passes the drag-hover state in with setTargeted and supplies the chooser
// as onBrowse. Texts are plain. Main thread.

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace olvex {

class OlvexButton;

class OlvexDropZone : public QWidget {
public:
    static inline const QString kDefaultBrowseTitle = QStringLiteral("Choose…");
    static inline const QString kDefaultHint = QStringLiteral("Drop a file here, or use the button to choose one");

    OlvexDropZone(const QString& title, const std::optional<QString>& detail, const QString& systemImage,
                  bool isTargeted = false, const std::optional<QString>& browseTitle = std::nullopt,
                  std::function<void()> onBrowse = {}, QWidget* parent = nullptr);
    void setTargeted(bool targeted);
    bool isTargeted() const { return m_targeted; }

    // Null when no onBrowse was given.
    OlvexButton* browseButton() const { return m_browse; }
    // Null when no detail was given (an empty detail still has its line).
    QLabel* detailLabel() const { return m_detail; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshSymbol();

    QString m_systemImage;
    bool m_targeted;
    QLabel* m_symbol;
    QLabel* m_detail = nullptr;
    OlvexButton* m_browse = nullptr;
    std::function<void()> m_onBrowse;
};

} // namespace olvex
