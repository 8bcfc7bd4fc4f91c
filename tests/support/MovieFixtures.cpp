/*
 * Writes and rewrites movies as nested boxes. boxesOf() splits bytes into boxes and boxOf() puts
 * them back with sizes computed afresh, so a changed payload needs no size fixing by hand. The
 * public functions either build a small movie from nothing or take an existing one apart, change
 * its "moov" and join it again.
 */
#include "support/MovieFixtures.h"

#include <QList>
#include <QtEndian>

#include <utility>

namespace varnel::test::movies {
namespace {

// The boxes of `bytes`, as (type, payload) pairs; stops at a size that doesn't fit.
QList<std::pair<QByteArray, QByteArray>> boxesOf(const QByteArray& bytes)
{
    QList<std::pair<QByteArray, QByteArray>> boxes;
    for (qsizetype at = 0; bytes.size() - at >= 8;) {
        const quint32 size = qFromBigEndian<quint32>(bytes.constData() + at);
        // A size counts its own 8-byte header, so a smaller one could stall the walk. The special
        // sizes 0 (to the end) and 1 (64-bit size follows) therefore end it too.
        if (size < 8 || size > bytes.size() - at)
            break;
        boxes.append({bytes.mid(at + 4, 4), bytes.mid(at + 8, size - 8)});
        at += size;
    }
    return boxes;
}

QByteArray boxOf(const QByteArray& type, const QByteArray& payload)
{
    return u32(quint32(payload.size() + 8)) + type + payload;
}

// `payload` of a box of type `type` with every data reference pointing at `target`.
QByteArray relinked(const QByteArray& type, const QByteArray& payload, const QByteArray& target)
{
    // Version and flags 0, one entry, then a "url " box whose zero flags mean the media is in
    // another file.
    if (type == "dref")
        return u32(0) + u32(1) + box("url ", u32(0) + target + '\0');
    // Only the containers on the way down to "dref" are opened; other boxes are copied as they
    // are.
    if (type != "moov" && type != "trak" && type != "mdia" && type != "minf" && type != "dinf")
        return payload;
    QByteArray children;
    for (const auto& [childType, childPayload] : boxesOf(payload))
        children += boxOf(childType, relinked(childType, childPayload, target));
    return children;
}

} // namespace

QByteArray u32(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The array of 5 takes a four-letter literal with its closing NUL, which is left out of the box.
QByteArray box(const char (&type)[5], const QByteArray& payload)
{
    return boxOf(QByteArray(type, 4), payload);
}

QByteArray referenceMovie(const QByteArray& target, const QByteArray& brand)
{
    const QByteArray rdrf = box("rdrf", u32(0) + "url " + u32(quint32(target.size())) + target);
    return box("ftyp", brand + u32(0) + brand) + box("moov", box("rmra", box("rmda", rdrf)));
}

QByteArray compressedReferenceMovie(const QByteArray& target)
{
    const QByteArray movie = referenceMovie(target, "qt  ");
    // The "ftyp" box is 20 bytes: an 8-byte header, brand, version and one compatible brand of 4
    // each.
    return movie.left(20) + compressedMovieBox(movie.mid(20));
}

QByteArray compressedMovieBox(const QByteArray& movieBox, const QByteArray& compressor, std::optional<quint32> declaredSize)
{
    // "cmvd" holds the movie box's length, then its zlib stream: what qCompress writes.
    QByteArray stream = qCompress(movieBox);
    // Overwrites just the 4-byte big-endian length qCompress puts first; the zlib stream stays
    // intact.
    if (declaredSize)
        qToBigEndian(*declaredSize, stream.data());
    return box("moov", box("cmov", boxOf("dcom", compressor) + box("cmvd", stream)));
}

QByteArray compressedMovie(const QByteArray& movie)
{
    QByteArray compressed;
    QByteArray last;
    for (const auto& [type, payload] : boxesOf(movie)) {
        const QByteArray whole = boxOf(type, payload);
        if (type != "moov") {
            compressed += whole;
            continue;
        }
        const QByteArray small = compressedMovieBox(whole);
        // A "free" box needs 8 bytes for its header. Shrinking 1000 bytes to 600 leaves 400, so
        // its payload is 392; shrinking to 995 leaves 5, so the compressed box goes last.
        if (whole.size() - small.size() >= 8) {
            compressed += small + box("free", QByteArray(whole.size() - small.size() - 8, '\0'));
        } else {
            compressed += box("free", QByteArray(whole.size() - 8, '\0'));
            last += small;
        }
    }
    return compressed + last;
}

QByteArray linkedMovie(const QByteArray& movie, const QByteArray& target)
{
    QByteArray linked;
    for (const auto& [type, payload] : boxesOf(movie)) {
        // Chunk offsets inside "moov" are copied unchanged and so count from the start of
        // `target`, which fits when that is the original movie.
        if (type == "ftyp" || type == "moov")
            linked += boxOf(type, relinked(type, payload, target));
    }
    return linked;
}

} // namespace varnel::test::movies
