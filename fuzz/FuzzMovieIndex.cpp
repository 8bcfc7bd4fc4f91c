// The in-process reader of a movie's index that the output check runs on every MP4, MOV or
// M4A it reads back, sources a user picked among them.
#include "mediatools/MovieIndex.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const qint64 length = qint64(size);
    varnel::movie_index::measure(
        [data, length](qint64 offset, char* into, qint64 count) -> qint64 {
            if (offset < 0 || offset > length || count < 0)
                return -1;
            const qint64 read = std::min(count, length - offset);
            std::memcpy(into, data + offset, size_t(read));
            return read;
        },
        length);
    return 0;
}
