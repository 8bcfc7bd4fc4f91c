#include "platform/media/MovieReferences.h"

#include "platform/media/CompressedMovieHeader.h"

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace varnel::media::movie_references {
namespace {

constexpr quint32 fourcc(const char (&name)[5])
{
    return quint32(quint8(name[0])) << 24 | quint32(quint8(name[1])) << 16 | quint32(quint8(name[2])) << 8
        | quint32(quint8(name[3]));
}

// Demuxers skip what stands before the movie box; a file of countless tiny boxes is walked no
// further than this (nothing real has more than a few thousand).
constexpr int kMaxTopLevelBoxes = 1 << 16;
constexpr quint32 kSelfContained = 0x1; // a data reference entry's flag: the media is in this file

struct Box {
    quint32 type = 0;
    qint64 payload = 0; // where its contents begin
    qint64 end = 0;
};

class Boxes {
public:
    Boxes(const ReadAt& read, qint64 size) : m_read(read), m_size(size) {}

    std::optional<quint32> u32(qint64 offset) const
    {
        uchar bytes[4];
        if (offset < 0 || m_read(offset, reinterpret_cast<char*>(bytes), 4) != 4)
            return std::nullopt;
        return qFromBigEndian<quint32>(bytes);
    }
    std::optional<quint64> u64(qint64 offset) const
    {
        uchar bytes[8];
        if (offset < 0 || m_read(offset, reinterpret_cast<char*>(bytes), 8) != 8)
            return std::nullopt;
        return qFromBigEndian<quint64>(bytes);
    }
    // A box header: its 32-bit size and its type, in one read.
    std::optional<std::pair<quint32, quint32>> header(qint64 offset) const
    {
        const std::optional<quint64> both = u64(offset);
        if (!both)
            return std::nullopt;
        return std::pair{quint32(*both >> 32), quint32(*both)};
    }

    // The top-level box at `offset`: a size of 0 runs to the end of the file, 1 is followed by
    // a 64-bit size; a box cut short by the end of the file ends there.
    std::optional<Box> topLevelAt(qint64 offset) const
    {
        const std::optional<std::pair<quint32, quint32>> sizeAndType = header(offset);
        if (!sizeAndType)
            return std::nullopt;
        const auto [size, type] = *sizeAndType;
        qint64 headerLength = 8;
        quint64 length = size;
        if (length == 0) {
            length = quint64(m_size - offset);
        } else if (length == 1) {
            const std::optional<quint64> large = u64(offset + 8);
            if (!large)
                return std::nullopt;
            headerLength = 16;
            length = *large;
        }
        if (length < quint64(headerLength))
            return std::nullopt;
        const qint64 end = length > quint64(m_size - offset) ? m_size : offset + qint64(length);
        return Box{type, offset + headerLength, end};
    }

    // Calls `visit` with each child box in [begin, end) until it answers true, and answers
    // whether one did. Inside a box, as demuxers read them, a child is 32-bit sized and whole:
    // one shorter than its header or longer than what is left ends the walk.
    template<typename Visit>
    bool anyChild(qint64 begin, qint64 end, Visit visit) const
    {
        for (qint64 at = begin; end - at >= 8;) {
            const std::optional<std::pair<quint32, quint32>> sizeAndType = header(at);
            if (!sizeAndType || sizeAndType->first < 8 || qint64(sizeAndType->first) > end - at)
                return false;
            const auto [size, type] = *sizeAndType;
            if (visit(Box{type, at + 8, at + qint64(size)}))
                return true;
            at += qint64(size);
        }
        return false;
    }

    // The child of `parent` of type `type`, if any: the first, as demuxers take it.
    const ReadAt& reader() const { return m_read; }

    std::optional<Box> child(const Box& parent, quint32 type) const
    {
        std::optional<Box> found;
        anyChild(parent.payload, parent.end, [&](const Box& box) {
            if (box.type == type)
                found = box;
            return found.has_value();
        });
        return found;
    }

private:
    const ReadAt& m_read;
    qint64 m_size;
};

// A full box: version and flags, an entry count, then the entries, each a full box itself.
// Every entry present must say that the media is in this file.
bool dataReferencePointsOutside(const Boxes& boxes, const Box& dref)
{
    return boxes.anyChild(dref.payload + 8, dref.end, [&](const Box& entry) {
        const bool known = entry.type == fourcc("url ") || entry.type == fourcc("urn ") || entry.type == fourcc("alis");
        const std::optional<quint32> flags = entry.end - entry.payload >= 4 ? boxes.u32(entry.payload) : std::nullopt;
        return !known || !flags || (*flags & kSelfContained) == 0;
    });
}

bool trackPointsOutside(const Boxes& boxes, const Box& track)
{
    std::optional<Box> box = track;
    for (const quint32 type : {fourcc("mdia"), fourcc("minf"), fourcc("dinf"), fourcc("dref")}) {
        box = boxes.child(*box, type);
        if (!box)
            return false;
    }
    return dataReferencePointsOutside(boxes, *box);
}

// What a file's compressed movie headers may still inflate to.
using InflateBudget = qint64;

bool movieContentsPointOutside(const Boxes& boxes, qint64 begin, qint64 end, InflateBudget* budget);

// A compressed movie header: what it holds is checked as the movie box's contents. qtdemux
// reads them from after the inflated box's header to the end of what it inflated (not to the
// size the box gives), so the walk goes as far. A compressed reference must stay refused: on
// one, qtdemux posts the redirect and copies its location from the end of the inflated bytes,
// reading past them. A header that can't be inflated within the budget, or whose shape the two
// demuxers read differently (inflatedMovieBox), can't be checked: refused as well.
bool compressedMoviePointsOutside(const Boxes& boxes, const Box& compressed, InflateBudget* budget)
{
    const std::optional<QByteArray> movie = inflatedMovieBox(boxes.reader(), compressed.payload, compressed.end, *budget);
    if (!movie)
        return true;
    *budget -= movie->size();
    const ReadAt inMemory = [&movie](qint64 offset, char* into, qint64 length) -> qint64 {
        if (offset < 0 || offset > movie->size() || length < 0)
            return -1;
        const qint64 count = std::min(length, qint64(movie->size()) - offset);
        std::memcpy(into, movie->constData() + offset, size_t(count));
        return count;
    };
    // A compressed header inside another: only ffmpeg's demuxer would inflate it, and no writer
    // makes one. The walk of inflated bytes has no budget to inflate it with: refused.
    return movieContentsPointOutside(Boxes(inMemory, movie->size()), 8, movie->size(), nullptr);
}

bool movieContentsPointOutside(const Boxes& boxes, qint64 begin, qint64 end, InflateBudget* budget)
{
    return boxes.anyChild(begin, end, [&](const Box& box) {
        if (box.type == fourcc("cmov"))
            return !budget || compressedMoviePointsOutside(boxes, box, budget);
        return box.type == fourcc("rmra") || (box.type == fourcc("trak") && trackPointsOutside(boxes, box));
    });
}

} // namespace

bool pointsOutside(const ReadAt& read, qint64 size)
{
    const Boxes boxes(read, size);
    InflateBudget budget = kMaxInflatedHeaderBytes;
    qint64 offset = 0;
    for (int walked = 0; walked < kMaxTopLevelBoxes && size - offset >= 8; ++walked) {
        const std::optional<Box> box = boxes.topLevelAt(offset);
        if (!box)
            return false;
        if (box->type == fourcc("moov") && movieContentsPointOutside(boxes, box->payload, box->end, &budget))
            return true;
        offset = box->end;
    }
    return false;
}

bool openedPointsOutside(int descriptor)
{
    const std::optional<OpenedBytes> bytes = openedBytes(descriptor);
    return bytes && pointsOutside(bytes->read, bytes->size);
}

std::optional<OpenedBytes> openedBytes(int descriptor)
{
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    ReadAt read = [descriptor](qint64 offset, char* into, qint64 length) -> qint64 {
        qint64 done = 0;
        while (done < length) {
            const ssize_t got = ::pread(descriptor, into + done, size_t(length - done), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            done += got;
        }
        return done;
    };
    return OpenedBytes{std::move(read), qint64(status.st_size)};
}

} // namespace varnel::media::movie_references
