// The in-process reader of a movie's index that the output check runs on every MP4, MOV or
// M4A it reads back, sources a user picked among them.
#include "mediatools/MovieIndex.h"

#include "BytesReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const qint64 length = qint64(size);
    varnel::movie_index::measure(varnel::fuzz::bytesReader(data, length), length);
    return 0;
}
