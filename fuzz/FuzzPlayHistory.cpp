// The stored play history as the history model reads it.
#include "playback/PlayHistoryCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<varnel::PlayHistory> history = varnel::decodePlayHistory(bytes);
    if (!history)
        return 0;
    // A history that was read is written back after the next play: it must read back the same.
    const std::optional<varnel::PlayHistory> again = varnel::decodePlayHistory(varnel::encodePlayHistory(*history));
    if (!again || again->entries != history->entries)
        std::abort();
    return 0;
}
