#pragma once

#include "video/VideoPicturePanel.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;

namespace varnel {

class VideoControlsSession;

// Where a controls row stands: over the Now Playing page's picture, or in the separate window.
enum class VideoControlsContext { Inline, Popout };

// The row of controls over a playing video: the folder group (previous, next, the folder menu,
// a divider; only while the queue holds two or more videos), picture size, subtitles, the
// picture panel, in the separate window its transparency menu and keep-on-top button, pop out
// or bring back, full screen and stop. White symbols on a dark capsule; a symbol turns accent
// while its option is in effect. The row keeps no playback state: it redraws from the session
// on every change and each control makes one session call. No control has a shortcut; keys
// over the picture belong to the key monitors. Main thread; the session must outlive the row.
class VideoControls final : public QWidget {
    Q_OBJECT
public:
    // The capsule behind the row and behind the pop-out transport: black at 55 %.
    static QColor backdropColor() { return QColor(0, 0, 0, 140); }
    static constexpr int kSpacing = 12;

    VideoControls(VideoControlsSession& session, VideoControlsContext context, QWidget* parent = nullptr);
    ~VideoControls() override;

    VideoControlsContext context() const { return m_context; }

    // What "Search OpenSubtitles…" does, for every row: present the subtitle search for the
    // video that plays, next to `row`. Without one the entry is disabled.
    static void setSubtitleSearch(std::function<void(QWidget* row)> present);
    static bool hasSubtitleSearch();

    // The items, for tests; null where the row has none now.
    QToolButton* item(const QString& objectName) const;
    // The symbol and its tint that an item shows now.
    QString symbolOf(const QToolButton* button) const;
    QColor tintOf(const QToolButton* button) const;
    VideoPicturePanel* picturePanel() const { return m_panel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* addButton(const QString& name, const QString& help, const QString& label);
    QMenu* addMenu(QToolButton* button, std::function<void(QMenu&)> fill);
    void setSymbol(QToolButton* button, const QString& symbol, const QColor& tint);
    void refresh();
    void togglePicturePanel();

    VideoControlsSession& m_session;
    VideoControlsContext m_context;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_folder = nullptr;
    QWidget* m_divider = nullptr;
    QToolButton* m_aspect = nullptr;
    QToolButton* m_subtitles = nullptr;
    QToolButton* m_picture = nullptr;
    QToolButton* m_transparency = nullptr;
    QToolButton* m_pin = nullptr;
    QToolButton* m_place = nullptr; // pop out or bring back
    QToolButton* m_fullScreen = nullptr;
    QToolButton* m_stop = nullptr;
    QPointer<VideoPicturePanel> m_panel;
};

} // namespace varnel
