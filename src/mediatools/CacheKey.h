#pragma once

#include <QString>

namespace varnel {

// The naming rule that the decode cache and the converted-copy store share: a file is known
// by its path and its modification time, so an edited file gets a new name. Any thread.
namespace CacheKey {

// The file's modification time as seconds since 1970, written as the shortest decimal text
// that reads back to the same double, with at least one digit after the point ("0.0" when
// the file has no readable time).
QString modificationSecondsText(const QString& path);

// The first 24 hex digits of the SHA-256 of path + "|" + modificationSecondsText(path).
// The path is used exactly as given.
QString forPath(const QString& path);

} // namespace CacheKey
} // namespace varnel
