// An update feed as the updater reads it.
#include "shell/Appcast.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const varnel::AppcastReading reading = varnel::readAppcast(bytes);
    if (reading.newest) {
        // What the feed names is only ever a page the updater may open, and its version
        // orders consistently against itself.
        if (!varnel::isAcceptableUpdateUrl(reading.newest->pageUrl) || reading.newest->version.isEmpty())
            std::abort();
        if (varnel::compareVersions(reading.newest->version, reading.newest->version) != 0)
            std::abort();
    }
    return 0;
}
