#pragma once

#include "mediatools/ToolInstaller.h"

class QTextStream;

namespace varnel {

// The "-toolsetup-test" mode: downloads, verifies, installs and runs the pinned build of each
// managed tool for this machine, printing "VARNEL-TOOLS " lines, and answers the process's
// exit status: 0 after "VARNEL-TOOLS RESULT: PASS", 1 after "VARNEL-TOOLS RESULT: FAIL".
// It deletes each tool's managed executable before installing it again, calls the installer
// directly (the Tools sheet's rows don't follow it) and doesn't check the legal acceptance.
//
// Main thread; runs a local event loop until the test is over and flushes the output.

// With the real surroundings, to standard output. main() returns its result:
//     if (switches.has(QStringLiteral("-toolsetup-test"))) return runToolSelfTest();
int runToolSelfTest();
// With the given surroundings and output (tests pass a loopback catalog).
int runToolSelfTest(const ToolInstaller::LocateContext& where, QTextStream& out);

} // namespace varnel
