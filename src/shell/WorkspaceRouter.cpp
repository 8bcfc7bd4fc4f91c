/*
 * Holds the main window's navigation state and turns requests to open, pick or toggle something
 * into state changes plus signals. Setters compare before they write, so a repeated request stays
 * silent. Notifications end in the same open() and togglePalette() as direct calls, once
 * followNotifications() has run.
 */
#include "shell/WorkspaceRouter.h"

#include "shell/AppNotifications.h"

namespace varnel {

WorkspaceRouter::WorkspaceRouter(const QStringList& launchArguments, QObject* parent)
    : QObject(parent)
{
    const bool editorLaunch = launchArguments.contains(QStringLiteral("-editor-fixture"))
        || launchArguments.contains(QStringLiteral("-editor-run"));
    m_selectedWorkspaceID = QString::fromLatin1(editorLaunch ? workspace_ids::kConvert : workspace_ids::kLibrary);
}

void WorkspaceRouter::open(const QString& workspaceID, const std::optional<QString>& segmentID)
{
    // The workspace signal goes out before the segment is remembered, so a directly connected
    // listener first sees the workspace with its earlier segment, then gets
    // segmentSelectionsChanged for the new one.
    if (m_selectedWorkspaceID != workspaceID) {
        m_selectedWorkspaceID = workspaceID;
        emit selectedWorkspaceIDChanged();
    }
    if (segmentID)
        rememberSegment(workspaceID, *segmentID);
    setPaletteOpen(false);
}

std::optional<QString> WorkspaceRouter::selectedSegment(const Workspace& workspace) const
{
    // Selections are remembered by bare id, so this one is checked against the workspace's own
    // segments before use.
    const auto remembered = m_segmentSelections.constFind(workspace.id);
    if (remembered != m_segmentSelections.constEnd()) {
        for (const WorkspaceSegment& segment : workspace.segments) {
            if (segment.id == *remembered)
                return segment.id;
        }
    }
    if (workspace.segments.isEmpty())
        return std::nullopt;
    return workspace.segments.first().id;
}

void WorkspaceRouter::rememberSegment(const QString& workspaceID, const QString& segmentID)
{
    const auto existing = m_segmentSelections.constFind(workspaceID);
    if (existing != m_segmentSelections.constEnd() && *existing == segmentID)
        return;
    m_segmentSelections.insert(workspaceID, segmentID);
    emit segmentSelectionsChanged();
}

void WorkspaceRouter::setPaletteOpen(bool open)
{
    if (m_isPaletteOpen == open)
        return;
    // Stored before the signal, because listeners read the state back through isPaletteOpen().
    m_isPaletteOpen = open;
    emit isPaletteOpenChanged();
}

void WorkspaceRouter::openFromNotification(const QVariant& object, const QVariantMap& userInfo)
{
    // The type is tested because toString() would also convert a number, turning 5 into the id
    // "5".
    if (object.typeId() != QMetaType::QString)
        return;
    const QVariant segment = userInfo.value(QString::fromLatin1(AppNotifications::kSegmentIDKey));
    std::optional<QString> segmentID;
    if (segment.typeId() == QMetaType::QString)
        segmentID = segment.toString();
    open(object.toString(), segmentID);
}

void WorkspaceRouter::followNotifications()
{
    // Call this once: a second call would connect again, and each palette toggle would then flip
    // twice and cancel itself out.
    AppNotifications& notifications = AppNotifications::shared();
    connect(&notifications, &AppNotifications::openWorkspace, this, &WorkspaceRouter::openFromNotification);
    connect(&notifications, &AppNotifications::togglePalette, this, &WorkspaceRouter::togglePalette);
}

} // namespace varnel
