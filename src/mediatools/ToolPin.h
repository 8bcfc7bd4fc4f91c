#pragma once

#include "mediatools/ToolCatalog.h"

#include <QString>

#include <optional>

namespace varnel {

// The pin file beside a managed executable ("<id>.pin": the SHA-256 text of the build that
// was placed) and the staged placement that writes both. A managed executable is used only
// when its pin names the catalog's build, and the pin is written last.
class ToolPin {
public:
    struct PlacementError {
        enum class Kind {
            stagingFailed,      // copying to "<id>.new" or making it executable failed
            replaceFailed,      // renaming into place, chmod of the final file or the pin write failed
            verificationFailed, // the staged copy failed its version probe
        };
        Kind kind = Kind::stagingFailed;
        QString detail; // the file error's description (empty for verificationFailed)

        QString description() const;
        friend bool operator==(const PlacementError&, const PlacementError&) = default;
    };

    // True when `build` is given and `<folder>/<toolId>.pin`, trimmed at both ends, equals its
    // digest exactly (case-sensitive). Never fails; any thread.
    static bool matches(const QString& toolId, const QString& folder,
                        const std::optional<ToolCatalog::PinnedBuild>& build);

    // Copies `sourceFile` to `<folder>/<toolId>.new`, makes it 0755, runs the version probe on
    // it (as `tool.id`), then renames it over `<folder>/<toolId>` and writes the pin file
    // atomically. Nothing on success. The source stays; no staged file stays behind, and a
    // failed probe leaves the old executable and pin untouched. Blocks for the probe; the
    // installer calls it from the main thread.
    static std::optional<PlacementError> place(const QString& sourceFile, const QString& toolId,
                                               const QString& folder, const ToolCatalog::PinnedBuild& build,
                                               const ManagedTool& tool);

    static QString pinPath(const QString& toolId, const QString& folder);
};

} // namespace varnel
