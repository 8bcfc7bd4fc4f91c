#include "platform/media/CompressedMovieHeader.h"

#include <QtEndian>

#include <algorithm>

#include <zlib.h>

namespace varnel::media::movie_references {
namespace {

constexpr quint32 fourcc(const char (&name)[5])
{
    return quint32(quint8(name[0])) << 24 | quint32(quint8(name[1])) << 16 | quint32(quint8(name[2])) << 8
        | quint32(quint8(name[3]));
}

// "dcom": size, type, the compressor. "cmvd": size, type, the declared uncompressed size, then
// the stream.
constexpr qint64 kCompressorBoxSize = 12;
constexpr qint64 kStreamOffset = 12;
// A zlib stream never needs much more input than it gives out: stored blocks add 5 bytes per
// 64 KiB, and a real encoder's output stays within zlib's deflateBound. Past this, the stream
// is padding that gives nothing, read no further.
constexpr qint64 inputBound(qint64 limit)
{
    return limit + limit / 8 + 1024;
}
constexpr qint64 kReadChunk = 64 * 1024;
constexpr qint64 kFirstOutput = 64 * 1024;

std::optional<quint32> u32At(const ReadAt& read, qint64 offset)
{
    uchar bytes[4];
    if (read(offset, reinterpret_cast<char*>(bytes), 4) != 4)
        return std::nullopt;
    return qFromBigEndian<quint32>(bytes);
}

// The zlib stream in [begin, end) inflated, at most `limit` bytes; none when it is damaged,
// doesn't end in that span, or gives more.
std::optional<QByteArray> inflated(const ReadAt& read, qint64 begin, qint64 end, qint64 limit)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    const qint64 inputEnd = std::min(end, begin + inputBound(limit));
    QByteArray input(int(kReadChunk), Qt::Uninitialized);
    // One byte past the limit, so that a stream that gives more is seen to.
    QByteArray output(int(std::min(kFirstOutput, limit + 1)), Qt::Uninitialized);
    qint64 at = begin;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            const qint64 wanted = std::min(kReadChunk, inputEnd - at);
            const qint64 got = wanted > 0 ? read(at, input.data(), wanted) : 0;
            if (got <= 0)
                break; // the span (or the file) ends before the stream does
            at += got;
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = uInt(got);
        }
        if (stream.total_out == uLong(output.size())) {
            if (output.size() > limit)
                break;
            output.resize(qsizetype(std::min(qint64(output.size()) * 2, limit + 1)));
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.data()) + stream.total_out;
        stream.avail_out = uInt(output.size() - qsizetype(stream.total_out));
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR && stream.avail_in > 0 && stream.avail_out > 0)
            break; // no progress with room on both sides: never so in zlib, never looped on
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            break; // damaged, or asks for a dictionary no demuxer gives it
    }
    const qint64 length = qint64(stream.total_out);
    inflateEnd(&stream);
    if (status != Z_STREAM_END || length > limit)
        return std::nullopt;
    output.truncate(qsizetype(length));
    return output;
}

} // namespace

std::optional<QByteArray> inflatedMovieBox(const ReadAt& read, qint64 begin, qint64 end, qint64 limit)
{
    // dcom, 12 bytes, first; then cmvd to the end of the box.
    if (end - begin < kCompressorBoxSize + kStreamOffset)
        return std::nullopt;
    const std::optional<quint32> compressorSize = u32At(read, begin);
    const std::optional<quint32> compressorType = u32At(read, begin + 4);
    const std::optional<quint32> compressor = u32At(read, begin + 8);
    const qint64 data = begin + kCompressorBoxSize;
    const std::optional<quint32> dataSize = u32At(read, data);
    const std::optional<quint32> dataType = u32At(read, data + 4);
    if (!compressorSize || !compressorType || !compressor || !dataSize || !dataType
        || *compressorSize != kCompressorBoxSize || *compressorType != fourcc("dcom") || *dataType != fourcc("cmvd")
        || qint64(*dataSize) < kStreamOffset || data + qint64(*dataSize) != end || *compressor != fourcc("zlib"))
        return std::nullopt;
    std::optional<QByteArray> movie = inflated(read, data + kStreamOffset, end, limit);
    if (!movie || movie->size() < 8)
        return std::nullopt;
    const quint32 size = qFromBigEndian<quint32>(movie->constData());
    const quint32 type = qFromBigEndian<quint32>(movie->constData() + 4);
    if (type != fourcc("moov") || (size != 0 && (size < 8 || size > quint64(movie->size()))))
        return std::nullopt;
    return movie;
}

} // namespace varnel::media::movie_references
