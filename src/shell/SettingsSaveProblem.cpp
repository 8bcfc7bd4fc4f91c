/*
 * Turns the settings store's last write error into one line for the user; an empty error means no
 * problem.
 */
#include "shell/SettingsSaveProblem.h"

#include "platform/UserDefaults.h"

namespace varnel {

std::optional<QString> settingsSaveProblem(const UserDefaults& defaults)
{
    const QString error = defaults.lastError();
    if (error.isEmpty())
        return std::nullopt;
    return QStringLiteral("Couldn't save settings: ") + error;
}

} // namespace varnel
