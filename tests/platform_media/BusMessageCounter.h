#pragma once

#include <cstddef>

namespace varnel::test {

// Watches every GStreamer message made while it lives and tells how many are still alive:
// a message posted on a bus and never released stays counted. Built on GStreamer's tracing
// hooks, which fire on the thread that makes or frees the message; the counts are locked.
// One at a time per process.
class BusMessageCounter {
public:
    BusMessageCounter();
    ~BusMessageCounter();
    BusMessageCounter(const BusMessageCounter&) = delete;
    BusMessageCounter& operator=(const BusMessageCounter&) = delete;

    // Messages made since construction.
    std::size_t made() const;
    // Messages made since construction and not yet freed.
    std::size_t alive() const;
};

} // namespace varnel::test
