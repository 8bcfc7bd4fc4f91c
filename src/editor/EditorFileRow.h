#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace varnel {

// One file of the editor's file list: position (Join), thumbnail, name with the Secure Mode
// lock, length and size, then the speaker and the move chevrons (Join) and the remove button.
// A click selects; a drag carries the row's position to the list. Main thread.
class EditorFileRow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kDragType = "application/x-varnel-editor-row";

    struct Facts {
        QString path;
        int index = 0;
        int count = 1;
        bool join = false;
        bool current = false;
        bool muted = false;
        bool secure = false;
        // "…" while the clip's facts are unknown.
        QString detail;

        friend bool operator==(const Facts&, const Facts&) = default;
    };

    explicit EditorFileRow(const Facts& facts, QWidget* parent = nullptr);

    const Facts& facts() const { return m_facts; }
    void setThumbnail(const std::optional<QImage>& image);

    QLabel* lockBadge() const { return m_lock; }
    QLabel* detailLabel() const { return m_detail; }
    // Join mode only; null otherwise.
    QToolButton* speakerButton() const { return m_speaker; }
    QToolButton* earlierButton() const { return m_earlier; }
    QToolButton* laterButton() const { return m_later; }
    QToolButton* removeButton() const { return m_remove; }
    QSize thumbnailSize() const;

signals:
    void selectRequested();
    void muteToggled();
    void moveRequested(int to);
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Facts m_facts;
    QLabel* m_thumb = nullptr;
    QLabel* m_lock = nullptr;
    QLabel* m_detail = nullptr;
    QToolButton* m_speaker = nullptr;
    QToolButton* m_earlier = nullptr;
    QToolButton* m_later = nullptr;
    QToolButton* m_remove = nullptr;
    QPoint m_pressAt;
};

} // namespace varnel
