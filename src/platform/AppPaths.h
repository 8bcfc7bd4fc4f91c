#pragma once

#include <QString>

namespace varnel {

// Where the player keeps its files. All folders follow the XDG base-directory rules and are
// read from the environment on every call, so tests can point them at temporary folders.
// Safe to call from any thread.
class AppPaths {
public:
    static constexpr const char* kFolderName = "Olvex Varnel";

    // $XDG_DATA_HOME/Olvex Varnel, or ~/.local/share/Olvex Varnel. Not created.
    static QString appSupport();
    // appSupport() + "/" + relative.
    static QString appSupportFile(const QString& relative);
    // $XDG_CONFIG_HOME/Olvex Varnel, or ~/.config/Olvex Varnel. Not created.
    static QString config();

    // A per-user private temporary folder (mode 0700) under the system temporary path,
    // created on first use. Returns an empty string, with *error set, when the folder
    // exists but belongs to someone else or is open to others: it is never used then.
    static QString privateTemp(QString* error = nullptr);

    // Creates `path` and its parents; true when it exists afterwards.
    static bool ensureFolder(const QString& path);
};

} // namespace varnel
