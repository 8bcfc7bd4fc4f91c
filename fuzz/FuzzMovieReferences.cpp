// The walk over a movie's boxes that decides whether a local file takes its media from
// elsewhere, as the GStreamer readers run it on every QuickTime or ISO file they are handed.
#include "platform/media/MovieReferences.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const qint64 length = qint64(size);
    varnel::media::movie_references::pointsOutside(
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
