#pragma once

#include <QString>

namespace varnel::bench {

// Prints how long PrepareQueue::enqueue takes on the main thread to queue 2,000 video files
// given one by one as files, against 2,000 bare realpath() calls on the same paths, with the
// files made in `folder`. Returns false when the files could not be made.
bool reportPrepareQueueAppend(const QString& folder);

} // namespace varnel::bench
