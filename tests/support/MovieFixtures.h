#pragma once

#include <QByteArray>

#include <optional>

// QuickTime and ISO movies written box by box: ones that take their media from outside
// themselves, and movies whose header is compressed.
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
// A movie box (header and all) as a compressed movie header holds it:
// "moov{cmov{dcom <compressor>, cmvd{<declared size>, zlib stream}}}", the declared size the
// box's own unless given.
QByteArray compressedMovieBox(const QByteArray& movieBox, const QByteArray& compressor = "zlib",
                              std::optional<quint32> declaredSize = std::nullopt);
// `movie` (an mp4 or mov) with each top-level movie box compressed, and every other box where
// it was, as chunk offsets count from the file's start: the compressed box in place with a
// "free" box filling what it saved, or, when it saves too little for one, the old box turned
// into "free" and the compressed one put last.
QByteArray compressedMovie(const QByteArray& movie);
// `movie` (an mp4 or mov, moov and all) as a movie whose samples are in `target`: its "ftyp"
// and "moov" only, every track's data reference one 'url ' entry naming `target`, not
// flagged self-contained.
QByteArray linkedMovie(const QByteArray& movie, const QByteArray& target);

} // namespace varnel::test::movies
