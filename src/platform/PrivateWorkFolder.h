#pragma once

#include <QString>

namespace varnel {

// This process's own folder inside the private temporary folder (AppPaths::privateTemp()),
// for the copies of private media in the clear that Secure Mode's work makes (decoded audio,
// part files). The process holds a lock on the folder for its whole life, so a start can tell
// the folders of processes that ended, however they ended (a kill -9 included), from those of
// live ones, and delete them without asking anything of the keyring.
//
// Any thread.
namespace PrivateWorkFolder {

// "private-work-" and six random characters, 0700. Made and locked at the first call (and again
// when the private temporary folder moved or the folder was removed). Empty, with *error, when
// it can't be made.
QString path(QString* error = nullptr);

// Deletes, with their content, the work folders in the private temporary folder whose process
// has ended. The folders of live processes (this one's among them) stay. Failures are ignored.
void removeOrphans();

} // namespace PrivateWorkFolder
} // namespace varnel
