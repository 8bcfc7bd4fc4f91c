#pragma once

#include <QByteArray>

// QuickTime and ISO movies that take their media from outside themselves, written box by box.
namespace varnel::test::movies {

// A box: its 32-bit size, its type, then `payload`.
QByteArray box(const char (&type)[5], const QByteArray& payload);
// A big-endian 32-bit number, as box fields are written.
QByteArray u32(quint32 value);

// A reference movie: "ftyp", then "moov{rmra{rmda{rdrf 'url ' <target>}}}" and nothing else.
// `brand` is the file type's brand ("isom" for an mp4, "qt  " for a QuickTime movie).
QByteArray referenceMovie(const QByteArray& target, const QByteArray& brand = "isom");
// The same with its movie box compressed ("moov{cmov{dcom 'zlib', cmvd}}"), as QuickTime
// writes it.
QByteArray compressedReferenceMovie(const QByteArray& target);
// `movie` (an mp4 or mov, moov and all) as a movie whose samples are in `target`: its "ftyp"
// and "moov" only, every track's data reference one 'url ' entry naming `target`, not
// flagged self-contained.
QByteArray linkedMovie(const QByteArray& movie, const QByteArray& target);

} // namespace varnel::test::movies
