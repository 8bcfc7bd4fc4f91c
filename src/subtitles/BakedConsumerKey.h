#pragma once

#include <QString>

#include <optional>

namespace varnel {

// The consumer key this build carries (rendered into BakedSecrets.h from the git-ignored
// config/opensubtitles-consumer-key), none in a development build.
std::optional<QString> bakedOpenSubtitlesConsumerKey();

} // namespace varnel
