#pragma once

#include "app/LaunchSwitches.h"

#include <QObject>

#include <memory>
#include <optional>

namespace varnel {

// The application: creates the shared services, the main window with its menus and tray
// item, the single windows, and routes files opened from the file manager or handed over by
// a second start. One place wires the program; everything here runs on the main thread.
class VarnelApp : public QObject {
    Q_OBJECT
public:
    explicit VarnelApp(LaunchSwitches switches, QObject* parent = nullptr);
    ~VarnelApp() override;

    // Hands the launch's files to a player already running, or makes this process the
    // running one. An exit code when this process has nothing more to do: 0 when the files
    // were handed over, 1 (with the reason on standard error) when an instance runs but
    // doesn't answer.
    std::optional<int> handOffToRunningInstance();

    // Builds and shows the main window. Call once, after handOffToRunningInstance().
    void start();

private:
    struct Parts;
    const LaunchSwitches m_switches;
    std::unique_ptr<Parts> m_parts;
};

} // namespace varnel
