#pragma once

// The fuzzer's bytes read as a file is: up to `count` bytes at `offset`, short at the end.
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace varnel::fuzz {

inline auto bytesReader(const uint8_t* data, qint64 length)
{
    return [data, length](qint64 offset, char* into, qint64 count) -> qint64 {
        if (offset < 0 || offset > length || count < 0)
            return -1;
        const qint64 read = std::min(count, length - offset);
        std::memcpy(into, data + offset, size_t(read));
        return read;
    };
}

} // namespace varnel::fuzz
