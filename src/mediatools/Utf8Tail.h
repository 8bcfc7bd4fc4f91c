#pragma once

#include <QByteArray>

namespace varnel {

// The last `maxBytes` of `bytes`, moved forward past the continuation bytes of a UTF-8
// sequence cut at its start (at most three), so the tail begins on a character boundary.
// Bytes that are not UTF-8 at all stay as they are.
QByteArray utf8Tail(const QByteArray& bytes, qsizetype maxBytes);

} // namespace varnel
