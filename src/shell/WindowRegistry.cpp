/*
 * Creates windows on demand from registered factories and keeps one for each identifier. open
 * looks in m_windows first and calls the factory only when there is no live window. The entries
 * are QPointers, so a window deleted elsewhere reads as null and is made again. The destructor
 * deletes those still alive.
 */
#include "shell/WindowRegistry.h"

#include "shell/AppNotifications.h"

namespace varnel {

namespace {
constexpr const char* kDisplayName = "Olvex Varnel Media Player";
}

WindowRegistry::WindowRegistry(QObject* parent)
    : QObject(parent)
{
}

WindowRegistry::~WindowRegistry()
{
    // A window that is already gone gives null here, and deleting null does nothing.
    for (const QPointer<QWidget>& window : std::as_const(m_windows))
        delete window.data();
}

QString WindowRegistry::titleFor(const QString& id)
{
    const QString name = QLatin1String(kDisplayName);
    if (id == QLatin1String(kAbout))
        return QStringLiteral("About ") + name;
    if (id == QLatin1String(kHelp))
        return name + QStringLiteral(" Help");
    if (id == QLatin1String(kLegal))
        return name + QStringLiteral(" — Legal");
    if (id == QLatin1String(kVideoPlayer))
        return name + QStringLiteral(" — Video");
    if (id == QLatin1String(kDocumentViewer))
        return name + QStringLiteral(" — Documents");
    return {};
}

void WindowRegistry::registerWindow(const QString& id, Factory factory)
{
    m_factories.insert(id, std::move(factory));
}

QWidget* WindowRegistry::open(const QString& id)
{
    QWidget* existing = window(id);
    if (!existing) {
        const auto factory = m_factories.constFind(id);
        // Covers both an unknown identifier and an empty factory, which would throw if called.
        if (factory == m_factories.constEnd() || !*factory)
            return nullptr;
        existing = (*factory)();
        if (!existing)
            return nullptr;
        // Kept across closes: closing hides the window, the registry deletes it at the end.
        existing->setAttribute(Qt::WA_DeleteOnClose, false);
        // Makes the widget a top-level window even if the factory gave it a parent. Changing
        // window flags hides a widget, so this comes before show.
        existing->setWindowFlag(Qt::Window, true);
        existing->setObjectName(id);
        // A title set by the factory wins.
        if (existing->windowTitle().isEmpty())
            existing->setWindowTitle(titleFor(id));
        // Stored before the signal, so a slot that calls window(id) already finds it; the slot
        // also runs before open shows the window.
        m_windows.insert(id, existing);
        emit windowCreated(id, existing);
    }
    existing->show();
    // show alone leaves a minimized window minimized.
    if (existing->isMinimized())
        existing->showNormal();
    existing->raise();
    existing->activateWindow();
    return existing;
}

void WindowRegistry::close(const QString& id)
{
    if (QWidget* existing = window(id))
        existing->close();
}

QWidget* WindowRegistry::window(const QString& id) const
{
    // An identifier without an entry yields a default QPointer, hence null.
    return m_windows.value(id).data();
}

bool WindowRegistry::isVisible(const QString& id) const
{
    const QWidget* existing = window(id);
    return existing && existing->isVisible();
}

void WindowRegistry::followVideoWindowRequests()
{
    connect(&AppNotifications::shared(), &AppNotifications::openVideoWindow, this,
        [this] { open(QString::fromLatin1(kVideoPlayer)); });
}

} // namespace varnel
