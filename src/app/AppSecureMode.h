#pragma once

#include "app/LibraryPages.h"

namespace varnel {

class VideoSession;
class WindowRegistry;

// Gives Secure Mode what it calls of the rest of the program (the password dialog, the
// players, the hub, the radio, the conversions, the vault), clears up after a session that crashed, and runs the leaving
// steps that need no user when the application quits with the mode on. Main thread, once.
void wireSecureMode(VideoSession& video);

// Declares the documents window "document-viewer" (DocumentViewerWindow over
// DocumentSession::shared()) and returns what opens a PDF in it: the session takes the file,
// then the window shows and comes forward.
DocumentOpener registerDocumentViewer(WindowRegistry& windows);

} // namespace varnel
