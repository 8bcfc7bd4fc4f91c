/*
 * Keeps the menu's entries as plain data, pairs them with shortcuts and turns a triggered entry
 * into a notice. Adding a row to targets is enough to add a menu item.
 */
#include "shell/WorkspaceMenuCommands.h"

#include "shell/AppNotifications.h"

namespace varnel {

const QList<WorkspaceMenuTarget>& WorkspaceMenuCommands::targets()
{
    static const QList<WorkspaceMenuTarget> table = {
        {QStringLiteral("Library"), QStringLiteral("library"), std::nullopt},
        {QStringLiteral("Now Playing"), QStringLiteral("now-playing"), std::nullopt},
        {QStringLiteral("Playlists"), QStringLiteral("playlists"), std::nullopt},
        {QStringLiteral("Effects"), QStringLiteral("effects"), std::nullopt},
        {QStringLiteral("Convert"), QStringLiteral("convert"), std::nullopt},
        {QStringLiteral("History"), QStringLiteral("now-playing"), QStringLiteral("now-playing.history")},
    };
    return table;
}

QList<WorkspaceMenuItem> WorkspaceMenuCommands::items()
{
    constexpr int kDigitKeys = 9;
    QList<WorkspaceMenuItem> result;
    const QList<WorkspaceMenuTarget>& table = targets();
    // Relies on the digit keys having consecutive codes: index 0 gives Ctrl+1, and History at
    // index 5 gives Ctrl+6. Stopping at nine keeps the sum from running past Key_9.
    for (int index = 0; index < table.size() && index < kDigitKeys; ++index)
        result.append({table[index], QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_1 + index)))});
    return result;
}

void WorkspaceMenuCommands::trigger(const WorkspaceMenuTarget& target)
{
    QVariantMap userInfo;
    // The key is left out entirely when there is no segment, so the receiver gets an empty map.
    if (target.segmentID)
        userInfo.insert(QString::fromLatin1(AppNotifications::kSegmentIDKey), *target.segmentID);
    AppNotifications::postOpenWorkspace(QVariant(target.workspaceID), userInfo);
}

void WorkspaceMenuCommands::triggerPalette()
{
    AppNotifications::postTogglePalette();
}

} // namespace varnel
