#pragma once

#include <QString>

#include <optional>

namespace varnel {

// The text of the generated header BakedSecrets.h that carries the subtitle service's consumer
// key into the program. The header includes nothing: its includer brings <optional> and
// <string_view>. Pure; any thread.
namespace BakedSecretsRenderer {

// Three comment lines, then `namespace BakedSecrets { inline constexpr
// std::optional<std::string_view> openSubtitlesConsumerKey = …; }` holding the quoted key,
// or std::nullopt when the key is missing or empty.
QString render(const std::optional<QString>& key);

// A C++ string literal whose bytes (as UTF-8) are the key's: backslash and double quote are
// escaped with a backslash, scalars below 32 and 127 become three-digit octal escapes
// ("\011" for a tab), everything else is copied.
QString quoted(const QString& key);

} // namespace BakedSecretsRenderer

} // namespace varnel
