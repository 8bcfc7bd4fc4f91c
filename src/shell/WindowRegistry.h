#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace varnel {

// The application's single windows, each made on first opening and then kept: opening one
// that exists shows it again and brings it to the front; closing only hides it. A window
// deleted from outside is made afresh on the next opening.
//
// Main thread only. The registry owns nothing: windows are top-level widgets that live until
// the registry is destroyed (it deletes the ones it made) or someone deletes them.
class WindowRegistry : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAbout = "about";
    static constexpr const char* kHelp = "help";
    static constexpr const char* kLegal = "legal";
    static constexpr const char* kVideoPlayer = "video-player";
    static constexpr const char* kDocumentViewer = "document-viewer";

    using Factory = std::function<QWidget*()>;

    explicit WindowRegistry(QObject* parent = nullptr);
    ~WindowRegistry() override;

    // The title of a single window by its identifier ("About Olvex Varnel Media Player",
    // "Olvex Varnel Media Player Help", "… — Legal", "… — Video", "… — Documents"); empty for
    // an unknown identifier.
    static QString titleFor(const QString& id);

    // Declares how the window `id` is made. A later registration replaces the factory; an
    // existing window stays.
    void registerWindow(const QString& id, Factory factory);

    // Makes the window when needed, shows it, raises and activates it. Null for an identifier
    // that has no factory (or a factory that made nothing).
    QWidget* open(const QString& id);
    // Hides the window if it exists (the video session's pop-in closes the video window).
    void close(const QString& id);

    // The window if it has been made and not deleted, else null.
    QWidget* window(const QString& id) const;
    bool isVisible(const QString& id) const;

    // Opens "video-player" on every "varnel.openVideoWindow" notice from now on.
    void followVideoWindowRequests();

signals:
    void windowCreated(const QString& id, QWidget* window);

private:
    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<QWidget>> m_windows;
};

} // namespace varnel
