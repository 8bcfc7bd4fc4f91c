#include "editor/EditorPageSwitches.h"

#include "editor/EditorLaunchSwitches.h"

#include <QDir>

namespace varnel {

EditorPageSwitches EditorPageSwitches::read(const QStringList& arguments)
{
    EditorPageSwitches switches;
    if (isEditorSnapshotRun(arguments))
        return switches;
    // The page's fixtures are read against the folder the program started in.
    const std::optional<QStringList> fixtures = editorFixtureFiles(arguments, QDir::currentPath());
    if (!fixtures)
        return switches;
    switches.apply = true;
    const qsizetype at = arguments.indexOf(QStringLiteral("-editor-fixture"));
    for (qsizetype i = 0; i < fixtures->size(); ++i) {
        // An empty argument names no file (made absolute it would be the working folder).
        if (!arguments.at(at + 1 + i).isEmpty())
            switches.fixtures << fixtures->at(i);
    }
    const qsizetype mode = arguments.indexOf(QStringLiteral("-editor-mode"));
    if (mode >= 0 && mode + 1 < arguments.size())
        switches.mode = EditorModes::fromRawValue(arguments[mode + 1]);
    return switches;
}

} // namespace varnel
