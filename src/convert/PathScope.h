#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// Where a job's output goes relative to Secure Mode's folders. Whether a path lies inside a
// root is isPathInside's answer (platform/PathIdentity.h), which reads the file system. Any
// thread.
namespace PathScope {

// The output path a job may write: unchanged unless the job reads a file inside a root while
// the output lies outside every root; then the output's file name moves into `folder`, or with
// no folder beside the first read path inside a root.
QString placeOutput(const QString& output, const QStringList& readPaths, const QStringList& roots,
                    const std::optional<QString>& folder);

} // namespace PathScope
} // namespace varnel
