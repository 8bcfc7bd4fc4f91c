#include "subtitles/BakedConsumerKey.h"

#include <optional>
#include <string_view>

// Generated into the build folder; it includes nothing itself.
#include "BakedSecrets.h"

namespace varnel {

std::optional<QString> bakedOpenSubtitlesConsumerKey()
{
    constexpr std::optional<std::string_view> key = BakedSecrets::openSubtitlesConsumerKey;
    if (!key)
        return std::nullopt;
    return QString::fromUtf8(key->data(), qsizetype(key->size()));
}

} // namespace varnel
