#pragma once

#include <QString>

#include <functional>

class QFileDialog;

namespace varnel::test {

// Runs `drive` on the modal file dialog that is about to open, once it shows (the code under
// test waits in the dialog's own loop), then rejects the dialog if the drive left it open.
void whenFileDialogShows(std::function<void(QFileDialog&)> drive);

// Clicks the dialog's accept button (Open, Save or Choose), which must be enabled.
void pressAccept(QFileDialog& dialog);

// Checks that the file dialogs of the process keep nothing of `privatePlace` (a folder whose
// name is unique, such as a TempDir's): no file under the config folder contains its name, and
// a new plain file dialog does not open in or under it.
void expectNoTraceOfPlace(const QString& privatePlace);

} // namespace varnel::test
