// The walk over a movie's boxes that decides whether a local file takes its media from
// elsewhere, as the GStreamer readers run it on every QuickTime or ISO file they are handed.
#include "platform/media/MovieReferences.h"

#include "BytesReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const qint64 length = qint64(size);
    varnel::media::movie_references::pointsOutside(varnel::fuzz::bytesReader(data, length), length);
    return 0;
}
