#pragma once

#include <QString>

#include <optional>

namespace varnel {

// Where the copies made from a file in the mounted vault are written: decoded audio, prepared
// video copies and their subtitles, the part files ffmpeg writes for them and the editor's
// frames. They stay inside the vault, in a hidden folder at its root that the library, the
// vault's browser and the server never list (they skip hidden names), so nothing made from a
// vault file lies in the clear on another disk. Secure Mode empties the folder at each unlock
// (what a crash or a quit left) and when it is left.
//
// The mounted vault is the one Secure Mode tells the lower floors (SecureModeState::vaultPath).
// Main thread only, as that seam is.
namespace VaultWorkFolder {

inline constexpr const char* kName = ".Olvex Varnel Session Copies";

// The work folder of the vault mounted at `mountPath` (no file-system change).
QString pathIn(const QString& mountPath);

// The mounted vault, when Secure Mode is on and `source` lies in it, reached by its own path or
// through symbolic links; none otherwise.
std::optional<QString> vaultHolding(const QString& source);

// `relative` inside the work folder of the vault mounted at `mountPath`, made with its missing
// parents (the work folder 0700) while that vault is still the one mounted: the empty
// mount-point folder a detached vault leaves never gets a folder in the clear. Empty, with
// *error, otherwise.
QString make(const QString& mountPath, const QString& relative, QString* error);

// Deletes the work folder of the vault mounted at `mountPath` with everything in it. Failures
// are ignored.
void empty(const QString& mountPath);

} // namespace VaultWorkFolder
} // namespace varnel
