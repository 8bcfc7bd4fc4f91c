#pragma once

namespace varnel::test {

// Counts the calls of operator new (every form) made on this thread while it is alive. The
// test program replaces the global operator new to do this; other threads are not counted.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    long count() const;
};

} // namespace varnel::test
