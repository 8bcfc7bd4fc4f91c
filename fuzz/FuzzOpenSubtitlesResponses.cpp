// libFuzzer entry for the readers of the subtitle service's JSON answers: any bytes go
// through each of the four readers, which must not crash and must hold their promises (whole
// numbers in the exactly representable range, a download link that names a scheme).
#include "subtitles/OpenSubtitlesResponses.h"

#include <QByteArray>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr qint64 kLimit = 9007199254740992LL; // 2^53

bool inRange(qint64 value)
{
    return value >= -kLimit && value <= kLimit;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace varnel;
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const auto results = OpenSubtitlesResponses::parseSearch(body)) {
        for (const SubtitleSearchResult& result : *results) {
            if (!inRange(result.id) || !inRange(result.downloadCount))
                std::abort();
        }
    }
    if (const auto link = OpenSubtitlesResponses::parseDownload(body)) {
        if (QUrl(link->link).scheme().isEmpty() || (link->remaining && !inRange(*link->remaining)))
            std::abort();
    }
    OpenSubtitlesResponses::parseLogin(body);
    if (const auto remaining = OpenSubtitlesResponses::parseUserInfo(body)) {
        if (*remaining && !inRange(**remaining))
            std::abort();
    }
    return 0;
}
