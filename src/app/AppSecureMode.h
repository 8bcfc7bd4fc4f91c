#pragma once

namespace varnel {

class VideoSession;

// Gives Secure Mode what it calls of the rest of the program (the password dialog, the
// players, the hub, the vault), clears up after a session that crashed, and runs the leaving
// steps that need no user when the application quits with the mode on. Main thread, once.
// The radio and the conversions join once they are built.
void wireSecureMode(VideoSession& video);

} // namespace varnel
