// The stored history of legal acceptances, as the legal gate reads it.
#include "shell/LegalAcceptanceRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace varnel::LegalAcceptance;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QList<Record>> records = decodeHistory(bytes);
    if (!records)
        return 0;
    // A history that was read is appended to and written back: it must read back the same.
    const std::optional<QList<Record>> again = decodeHistory(encodeHistory(*records));
    if (!again || *again != *records)
        std::abort();
    return 0;
}
