/*
 * Gives the static post functions one shared object to emit from, so that senders and listeners
 * need not know each other.
 */
#include "shell/AppNotifications.h"

namespace varnel {

AppNotifications& AppNotifications::shared()
{
    static AppNotifications instance;
    return instance;
}

void AppNotifications::postOpenWorkspace(const QVariant& object, const QVariantMap& userInfo)
{
    emit shared().openWorkspace(object, userInfo);
}

void AppNotifications::postOpenWorkspace(const QString& workspaceID, const QString& segmentID)
{
    QVariantMap userInfo;
    // An empty segment id adds no entry, so listeners can take a missing key as no segment given.
    if (!segmentID.isEmpty())
        userInfo.insert(QString::fromLatin1(kSegmentIDKey), segmentID);
    postOpenWorkspace(QVariant(workspaceID), userInfo);
}

void AppNotifications::postTogglePalette()
{
    emit shared().togglePalette();
}

void AppNotifications::postOpenVideoWindow()
{
    emit shared().openVideoWindow();
}

} // namespace varnel
