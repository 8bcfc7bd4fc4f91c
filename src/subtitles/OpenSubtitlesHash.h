#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnel {

// The service's movie hash: the file size plus the 64-bit little-endian word sums of the
// first and the last 64 KiB, modulo 2^64. Reads at most 128 KiB whatever the file's size.
namespace OpenSubtitlesHash {

inline constexpr qint64 kBlockSize = 65536;

struct Outcome {
    std::optional<QString> hash; // 16 lower-case hex digits
    QString error;               // the file system's description when there is no hash
};

// Synchronous; the caller's thread.
Outcome movieHash(const QString& path);

// The sum of the bytes read as little-endian 64-bit words; a short last word has its
// missing high bytes zero.
quint64 wordSum(const QByteArray& bytes);

} // namespace OpenSubtitlesHash

} // namespace varnel
