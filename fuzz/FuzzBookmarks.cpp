// bookmarks.json as the bookmarks model reads it.
#include "playback/BookmarkStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using varnel::BookmarkStore;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<varnel::BookmarkLedger> ledger = BookmarkStore::decode(bytes, &error);
    if (!ledger) {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    for (const auto& [trackID, markers] : ledger->markersByTrack)
        ledger->markers(trackID);
    // A ledger that was read is saved again on the next change: it must read back the same.
    QString againError;
    const std::optional<varnel::BookmarkLedger> again = BookmarkStore::decode(BookmarkStore::encode(*ledger), &againError);
    if (!again || *again != *ledger)
        std::abort();
    return 0;
}
