#pragma once

#include <QString>

namespace varnel {

// Creates `path` and its parents, then makes `path` itself the user's alone (mode 0700, also
// when it existed with wider rights). True when both worked. Any thread.
bool makePrivateFolder(const QString& path);

} // namespace varnel
