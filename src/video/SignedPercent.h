#pragma once

#include <QString>

namespace varnel {

// A picture adjustment as the video controls print it: rounded half away from zero, "0"
// without a sign, else "+12%" or "-38%".
QString signedPercent(double value);

} // namespace varnel
