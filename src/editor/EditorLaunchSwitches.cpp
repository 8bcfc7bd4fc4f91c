#include "editor/EditorLaunchSwitches.h"

#include <QDir>
#include <QFileInfo>

namespace varnel {

bool isEditorSnapshotRunIn(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("-editor-snapshot"));
    return at >= 0 && at + 1 < arguments.size();
}

EditorLaunchSwitches EditorLaunchSwitches::read(const QStringList& arguments)
{
    EditorLaunchSwitches switches;
    if (isEditorSnapshotRunIn(arguments))
        return switches;
    const qsizetype fixture = arguments.indexOf(QStringLiteral("-editor-fixture"));
    if (fixture < 0)
        return switches;
    switches.apply = true;
    for (qsizetype at = fixture + 1; at < arguments.size() && !arguments[at].startsWith(u'-'); ++at) {
        // An empty argument names no file (made absolute it would be the working folder).
        if (!arguments[at].isEmpty())
            switches.fixtures << QDir::cleanPath(QFileInfo(arguments[at]).absoluteFilePath());
    }
    const qsizetype mode = arguments.indexOf(QStringLiteral("-editor-mode"));
    if (mode >= 0 && mode + 1 < arguments.size())
        switches.mode = EditorModes::fromRawValue(arguments[mode + 1]);
    return switches;
}

} // namespace varnel
