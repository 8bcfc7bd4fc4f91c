#pragma once

#include "editor/EditorMode.h"

#include <QStringList>

#include <optional>

namespace varnel {

// The editor's two launch switches as the page applies them: "-editor-fixture" with the files
// after it (up to the next argument starting with "-") and "-editor-mode" with a mode's raw
// value. Pure over the argument list it is given (the executable's path first); any thread.
struct EditorPageSwitches {
    // Absolute, standardised paths, in order; empty without "-editor-fixture".
    QStringList fixtures;
    // Read only when "-editor-fixture" is present.
    std::optional<EditorMode> mode;
    // Whether the page applies anything: a snapshot run applies its fixture itself.
    bool apply = false;

    static EditorPageSwitches read(const QStringList& arguments);
};

} // namespace varnel
