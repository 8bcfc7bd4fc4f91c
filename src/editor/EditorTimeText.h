#pragma once

#include <QString>

namespace varnel {

// The editor's clock text of a time in seconds, in tenths rounded half away from zero:
// "m:ss.t" below an hour, "h:mm:ss.t" from an hour on (hours not wrapped at 24); "0:00.0"
// for a negative, infinite or NaN time. Pure.
QString editorTimeText(double seconds);

} // namespace varnel
