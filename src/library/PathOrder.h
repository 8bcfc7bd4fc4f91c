#pragma once

#include <QString>
#include <QStringView>

namespace varnel {

// The two string orders of the library. Both are pure and callable from any thread.
//
// The Files order ("Finder order"): how a file manager lists names to people: case-insensitive,
// runs of digits compared by numeric value, by the current locale's collation (English when
// the locale is C/POSIX).
//
// The plain order: Unicode scalar values after canonical composition (NFC); for ASCII paths
// this is byte order, upper-case before lower-case.
namespace path_order {

// <0, 0 or >0.
int finderCompare(QStringView a, QStringView b);
inline bool finderLess(QStringView a, QStringView b) { return finderCompare(a, b) < 0; }

// A name prepared for many Files-order comparisons (sorting a folder's entries): whether it
// can take the fast path is found once instead of at every comparison.
struct FinderName {
    QStringView text;
    bool fast = false; // the text is all printable ASCII and the locale's order allows it
};
FinderName finderName(QStringView text);
// The same, for a caller that has already found whether `text` is all printable ASCII
// (U+0020 to U+007E) while reading it for something else.
FinderName finderName(QStringView text, bool printableAscii);
// The same answer as finderCompare(a.text, b.text).
int finderCompare(const FinderName& a, const FinderName& b);

int plainCompare(QStringView a, QStringView b);
inline bool plainLess(QStringView a, QStringView b) { return plainCompare(a, b) < 0; }

// `text` in NFC; the same text, without copying, when it is already NFC for sure.
QString composed(const QString& text);

} // namespace path_order
} // namespace varnel
