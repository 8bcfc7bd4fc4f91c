/*
 * Static post functions emit signals on one shared object, so senders and receivers need not know
 * each other.
 */
#include "shell/WorkspaceNotifications.h"

namespace varnel {

WorkspaceNotifications& WorkspaceNotifications::shared()
{
    static WorkspaceNotifications instance;
    return instance;
}

void WorkspaceNotifications::postOpenWorkspace(const QVariant& object, const QVariantMap& userInfo)
{
    emit shared().openWorkspace(object, userInfo);
}

void WorkspaceNotifications::postOpenWorkspace(const QString& workspaceID, const QString& segmentID)
{
    QVariantMap userInfo;
    if (!segmentID.isEmpty())
        userInfo.insert(QString::fromLatin1(kSegmentIDKey), segmentID);
    // Wrapping the id in a QVariant and passing a map selects the other overload, which does the
    // emitting.
    postOpenWorkspace(QVariant(workspaceID), userInfo);
}

void WorkspaceNotifications::postTogglePalette()
{
    emit shared().togglePalette();
}

} // namespace varnel
