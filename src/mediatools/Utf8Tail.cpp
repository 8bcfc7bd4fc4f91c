#include "mediatools/Utf8Tail.h"

namespace varnel {

QByteArray utf8Tail(const QByteArray& bytes, qsizetype maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    qsizetype start = bytes.size() - maxBytes;
    const auto isContinuation = [&](qsizetype at) { return (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80; };
    // A UTF-8 character is at most four bytes long: past three continuation bytes the input
    // isn't UTF-8, and the cut is left where it is.
    for (int skipped = 0; skipped < 3 && start < bytes.size() && isContinuation(start); ++skipped)
        ++start;
    return bytes.mid(start);
}

} // namespace varnel
