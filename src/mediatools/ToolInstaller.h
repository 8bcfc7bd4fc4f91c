#pragma once

#include "mediatools/ToolCatalog.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace varnel {

// Finds and installs the ffmpeg and ffprobe tools.
//
// Lookup (ToolLocate.cpp): which copy of a tool the player runs. Synchronous and cheap (at
// most four executable tests and one pin read, no process, no cache); any thread.
class ToolInstaller {
public:
    // ---- Lookup --------------------------------------------------------------------------

    // Everything the lookup reads from its surroundings; tests pass their own.
    struct LocateContext {
        QString binDirectory;          // the managed folder
        QStringList systemDirectories; // searched in order for a system copy
        QStringList launchArguments;   // "-tools-managed-only" turns system copies off
        QString architectureKey;       // picks the pinned build
        // The pinned build for a tool on this architecture (the catalog by default).
        std::function<std::optional<ToolCatalog::PinnedBuild>(const QString& toolId, const QString& architectureKey)>
            pinnedBuild;

        // The real surroundings: binDirectory(), systemDirectories(), the process's launch
        // arguments, this machine's architecture and ToolCatalog::pinnedBuild.
        static LocateContext current();
    };

    static constexpr const char* kManagedOnlySwitch = "-tools-managed-only";

    // The file to run for `toolId`: the managed copy when it is executable and its pin names
    // the catalog's build; otherwise, unless "-tools-managed-only" was given, the first
    // executable "<folder>/<toolId>" of the system folders; otherwise nothing.
    static std::optional<QString> locate(const QString& toolId);
    static std::optional<QString> locate(const QString& toolId, const LocateContext& context);

    // AppPaths::appSupport() + "/bin". Computing it creates nothing.
    static QString binDirectory();
    // "/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", in this order.
    static QStringList systemDirectories();
};

} // namespace varnel
