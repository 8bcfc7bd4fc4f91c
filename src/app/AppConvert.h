#pragma once

namespace varnel {

// The conversion queue's start and end with the program: the temporary outputs that a run
// killed earlier left behind are swept now, and when the application quits the queue kills
// its running ffmpeg and deletes the partial file while the application still exists (before
// Secure Mode's quit steps detach the vault). Main thread, once, before wireSecureMode().
void wireConvertQueue();

} // namespace varnel
