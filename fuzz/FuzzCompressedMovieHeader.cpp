// The reader of a movie's compressed header ("cmov"), which the reference check inflates on
// every QuickTime or ISO file a reader of movies is handed. Each input is read twice: as the
// compressed header's own contents (its layout, and a zlib stream as damaged as the input
// makes it), and as what a header inflates to: deflated, put in a movie's compressed header
// and the whole movie checked, so the walk over inflated boxes is fuzzed past zlib's checks.
#include "platform/media/CompressedMovieHeader.h"
#include "platform/media/MovieReferences.h"

#include "BytesReader.h"

#include <QByteArray>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

#include <zlib.h>

namespace {

QByteArray u32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray box(const char* type, const QByteArray& payload)
{
    return u32(quint32(payload.size() + 8)) + QByteArray(type, 4) + payload;
}

// "ftyp", then "moov{cmov{dcom 'zlib', cmvd{size, zlib(inflated)}}}"; none when zlib can't.
QByteArray compressedMovie(const uint8_t* inflated, size_t size)
{
    uLongf length = compressBound(uLong(size));
    QByteArray stream(qsizetype(length), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(stream.data()), &length, inflated, uLong(size), Z_BEST_SPEED) != Z_OK)
        return {};
    stream.truncate(qsizetype(length));
    const QByteArray header = box("dcom", "zlib") + box("cmvd", u32(quint32(size)) + stream);
    return box("ftyp", "qt  " + u32(0) + "qt  ") + box("moov", box("cmov", header));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace references = varnel::media::movie_references;
    const qint64 length = qint64(size);
    references::inflatedMovieBox(varnel::fuzz::bytesReader(data, length), 0, length, references::kMaxInflatedHeaderBytes);

    const QByteArray movie = compressedMovie(data, size);
    const auto* bytes = reinterpret_cast<const uint8_t*>(movie.constData());
    references::pointsOutside(varnel::fuzz::bytesReader(bytes, movie.size()), movie.size());
    return 0;
}
