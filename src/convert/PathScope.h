#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// Where a job's files lie relative to Secure Mode's folders. Plain path texts compared as
// texts; nothing touches the file system. Pure; any thread.
namespace PathScope {

// True when `path` equals a root or lies below one ("/Vault/a" is inside "/Vault", "/VaultX/a"
// is not).
bool isInside(const QString& path, const QStringList& roots);

// The output path a job may write: unchanged unless the job reads a file inside a root while
// the output lies outside every root; then the output's file name moves into `folder`, or with
// no folder beside the first read path inside a root.
QString placeOutput(const QString& output, const QStringList& readPaths, const QStringList& roots,
                    const std::optional<QString>& folder);

} // namespace PathScope
} // namespace varnel
