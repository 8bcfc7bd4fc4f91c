/*
 * Holds the shown document's path, title and secure flag, and signals changes so that a window can
 * follow them.
 */
#include "secure/DocumentSession.h"

#include "library/SecureModeState.h"

#include <QFileInfo>

namespace varnel {

DocumentSession& DocumentSession::shared()
{
    static DocumentSession* instance = new DocumentSession();
    return *instance;
}

void DocumentSession::open(const QString& path)
{
    m_path = path;
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts no extension: ".pdf" keeps its whole name.
    m_title = dot > 0 ? name.left(dot) : name;
    m_openedWhileSecure = SecureModeState::shared().isActive();
    emit changed();
}

void DocumentSession::close()
{
    if (!m_openedWhileSecure)
        return;
    // Cleared first, so the session is already empty when the window is asked to close.
    clear();
    emit windowCloseRequested();
}

void DocumentSession::clear()
{
    // An empty session stays silent, so clearing it twice emits changed() once.
    if (!m_path && m_title.isEmpty() && !m_openedWhileSecure)
        return;
    m_path.reset();
    m_title.clear();
    m_openedWhileSecure = false;
    emit changed();
}

} // namespace varnel
