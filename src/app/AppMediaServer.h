#pragma once

namespace varnel {

class LaunchSwitches;

// Wires the phone server into the program: "-serve" starts it once the event loop runs and
// makes it print each pairing code ("VARNEL-SERVER pairing code: …"), or, when it can't start
// (its port held by another program), the reason on standard error; quitting stops it.
// Main thread, once, during start-up.
void wireMediaServer(const LaunchSwitches& switches);

} // namespace varnel
