#pragma once

#include "mediatools/ToolCatalog.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace varnel {

// Finds and installs the ffmpeg and ffprobe tools.
//
// Lookup (ToolLocate.cpp): which copy of a tool the player runs. Synchronous and cheap (at
// most four executable tests and one pin read, no process, no cache); any thread.
// Install (ToolInstaller.cpp): see the second half of the class; main thread.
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

    // ---- Install (ToolInstaller.cpp) -----------------------------------------------------
    //
    // Downloads the pinned build of a managed tool for this machine, trusts it only when its
    // exact size and SHA-256 equal the pin, unpacks it with unzip, checks that the executable
    // looks like an ELF file of at least the tool's minimum size, and hands it to the staged
    // placement (ToolPin::place), which probes it and writes the pin. Temporary files and
    // folders are deleted whatever the outcome.
    //
    // Threads: main thread only; the download, the digest and unzip run off it, the
    // placement with its version probe runs on it. One install per tool and managed folder
    // runs at a time: a second request joins the running one and gets its progress and
    // outcome.

    struct InstallError {
        enum class Kind {
            downloadFailed,   // detail: the download's failure ("HTTP 404", a network error)
            installFailed,    // detail: the placement error's description
            unusable,         // detail: the tool's display name
            badURL,           // no pinned build for this machine, or an address it won't use
            extractionFailed, // unzip failed, or the archive holds no top-level executable
            validationFailed, // too small, or not an ELF executable
            checksumMismatch, // size or SHA-256 differ from the pin
            fileSystem,       // detail: the folder that couldn't be created, with the reason
        };
        Kind kind = Kind::downloadFailed;
        QString detail;

        QString description() const;
        friend bool operator==(const InstallError&, const InstallError&) = default;
    };
    using InstallProgress = std::function<void(double fraction)>;
    using InstallCompletion = std::function<void(const std::optional<InstallError>& error)>;

    // Installs with the real surroundings (LocateContext::current()). `progress` and `done`
    // are dropped once `context` (when given) is gone; the install itself always finishes.
    static void install(const ManagedTool& tool, InstallProgress progress, InstallCompletion done,
                        QObject* context = nullptr);
    // Installs the build that `where.pinnedBuild` names into `where.binDirectory`. Only
    // https addresses are fetched, and plain http to the loopback address (for tests).
    static void install(const ManagedTool& tool, const LocateContext& where, InstallProgress progress,
                        InstallCompletion done, QObject* context = nullptr);

    // At least `minBytes` long, at least 4 bytes, and starting with the ELF magic 7F 45 4C 46.
    static bool isPlausibleBinary(const QByteArray& head, qint64 sizeBytes, qint64 minBytes);
    static constexpr const char kElfMagic[] = "\x7f" "ELF";

    static constexpr const char* kExtractPrefix = "varnel-extract-";
};

} // namespace varnel
