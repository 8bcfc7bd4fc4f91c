#pragma once

#include <QString>

#include <optional>

namespace varnel {

class UserDefaults;

// Removes, once per settings file, what earlier versions' online artwork cache left behind:
// the setting `varnelArtworkMode` and the folder "Olvex Varnel/artwork" under `baseDirectory`
// (the user's data folder, the parent of AppPaths::appSupport(), when none is given). Then sets
// `varnelOnlineArtworkRetired`, even when the folder could not be deleted, so it runs at most
// once. Later calls return at once. Main thread, during start-up.
void retireOnlineArtworkCache(UserDefaults& defaults, const std::optional<QString>& baseDirectory = std::nullopt);

} // namespace varnel
