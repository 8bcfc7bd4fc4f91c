#pragma once

#include <QString>

namespace varnel::bench {

// Prints how long the main thread spends in AudioPlayerEngine::load() for a 1-hour m4a and a
// 1-hour ADTS .aac, against one 16 ms frame, with the files made in `folder`. Returns false
// when a file could not be made or opened.
bool reportMainThreadOpens(const QString& folder);

} // namespace varnel::bench
