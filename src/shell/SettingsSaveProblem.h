#pragma once

#include <QString>

#include <optional>

namespace varnel {

class UserDefaults;

// What a view says while the settings file (which also holds the play history, the queue and
// the last track) could not be written: "Couldn't save settings: " and the store's reason.
// Nothing while its last write worked. The store puts the unsaved values in again at its next
// write, which clears the reason when it succeeds. Any thread.
std::optional<QString> settingsSaveProblem(const UserDefaults& defaults);

} // namespace varnel
