#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace varnel {

// Which paths lie in the vault (isPathInside's rule: however they are spelled, links followed),
// asked without the main thread touching a disk: leaving Secure Mode asks it of what plays and
// what is queued, and an item on a disk that stopped answering must not hold the window.
namespace vault_held_paths {

// Spelled below `vault` once both are cleaned; nothing is read.
bool spelledInside(const QString& path, const QString& vault);

// `answered` gets, on `context`'s thread, the paths among `paths` that the vault at `vault`
// holds. Those spelled inside it are held without a look at the disk; the folders holding the
// rest are resolved on a pool nobody waits for, one task per folder, so a folder that doesn't
// answer holds up no other. A path not answered within `boundMs` counts as held: leaving keeps
// nothing that may be the vault's rather than wait for a disk. Answers at once, before
// returning, when no path needs the disk. Main thread.
void ask(const QString& vault, const QStringList& paths, int boundMs, QObject* context,
         std::function<void(QSet<QString> held)> answered);

} // namespace vault_held_paths
} // namespace varnel
