/*
 * Replaces the global operator new and delete of the whole test program so that allocations can be
 * counted. The forms of new end in two helpers, which add to a per-thread count while a per-thread
 * flag is set and then take memory from the C heap. An AllocationCounter zeroes the count and sets
 * the flag on construction and clears the flag on destruction. Since that state belongs to the
 * thread and not to the object, use one counter at a time per thread and read it on the thread
 * that made it.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_counting = false;
thread_local long t_count = 0;

void* allocate(std::size_t size)
{
    if (t_counting)
        ++t_count;
    // malloc(0) may return null, which would look like a failure here, so an empty request asks
    // for one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (t_counting)
        ++t_count;
    // Rounds up to whole alignment units: size 100 with alignment 64 gives 163 / 64 = 2 units, so
    // 128 bytes. Size 0 rounds to 0 and is then raised to one full unit.
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* memory = std::aligned_alloc(align, rounded == 0 ? align : rounded))
        return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Goes through the throwing helper so that the call is counted in the same way, and turns its
    // exception into the null that nothrow callers expect.
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Memory from malloc and from aligned_alloc is both released with free, so the forms of delete
// need no record of how a block was made.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

namespace varnel::test {

AllocationCounter::AllocationCounter()
{
    t_count = 0;
    t_counting = true;
}

AllocationCounter::~AllocationCounter()
{
    t_counting = false;
}

long AllocationCounter::count() const
{
    return t_count;
}

} // namespace varnel::test
