// The in-process reader of a QuickTime / ISO base media movie's index: the box walk, the
// sample tables of its sound and picture tracks and their edit lists.
#include "mediatools/MovieIndex.h"

#include <QByteArray>

#include <algorithm>
#include <limits>
#include <vector>

namespace varnel::movie_index {
namespace {

using Measured = OutputCheck::Measured;
using Span = OutputCheck::Span;

constexpr quint32 fourcc(const char (&name)[5])
{
    return quint32(quint8(name[0])) << 24 | quint32(quint8(name[1])) << 16 | quint32(quint8(name[2])) << 8
        | quint32(quint8(name[3]));
}

// No movie has this many boxes side by side; past it the walk stops rather than grow its lists.
constexpr size_t kMaxChildren = 4096;
constexpr int kMaxTopLevelBoxes = 4096;
// 1.0 as a 16.16 fixed-point rate: an edit played at its own speed.
constexpr quint32 kNormalRate = 0x00010000;

// The payload of one box, within the movie box read into memory.
struct Region {
    const uchar* data = nullptr;
    qint64 size = 0;

    bool has(qint64 offset, qint64 length) const { return offset >= 0 && length >= 0 && offset <= size - length; }
    quint64 big(qint64 offset, int length) const
    {
        quint64 value = 0;
        for (int i = 0; i < length; ++i)
            value = value << 8 | data[offset + i];
        return value;
    }
    quint32 u32(qint64 offset) const { return quint32(big(offset, 4)); }
    quint64 u64(qint64 offset) const { return big(offset, 8); }
};

struct Child {
    quint32 type = 0;
    Region payload;
};

// The boxes that fill `region`, in order; none when one doesn't fit in it. A box's size of 0
// ("to the end") is refused here: inside the movie box no writer needs it. Up to 7 zero bytes
// at the end (an old QuickTime terminator) are no box.
std::optional<std::vector<Child>> childrenOf(const Region& region)
{
    std::vector<Child> children;
    qint64 at = 0;
    while (at < region.size) {
        if (!region.has(at, 8)) {
            const bool zeros = std::all_of(region.data + at, region.data + region.size, [](uchar b) { return b == 0; });
            return zeros ? std::optional(children) : std::nullopt;
        }
        quint64 size = region.u32(at);
        const quint32 type = region.u32(at + 4);
        qint64 head = 8;
        if (size == 1) {
            if (!region.has(at, 16))
                return std::nullopt;
            size = region.u64(at + 8);
            head = 16;
        }
        if (size < quint64(head) || size > quint64(region.size - at) || children.size() >= kMaxChildren)
            return std::nullopt;
        children.push_back({type, {region.data + at + head, qint64(size) - head}});
        at += qint64(size);
    }
    return children;
}

// Finds the one box of `type` among `children`. False when there are two; `found` stays
// empty when there is none.
bool single(const std::vector<Child>& children, quint32 type, std::optional<Region>* found)
{
    found->reset();
    for (const Child& child : children) {
        if (child.type != type)
            continue;
        if (*found)
            return false;
        *found = child.payload;
    }
    return true;
}

// The one box of `type` that must be there; none when it is missing or repeated.
std::optional<Region> required(const std::vector<Child>& children, quint32 type)
{
    std::optional<Region> found;
    if (!single(children, type, &found))
        return std::nullopt;
    return found;
}

bool contains(const std::vector<Child>& children, quint32 type)
{
    return std::any_of(children.begin(), children.end(), [type](const Child& child) { return child.type == type; });
}

// A full box's version, or -1 when the box is too short for one.
int versionOf(const Region& box)
{
    return box.has(0, 4) ? box.data[0] : -1;
}

// The entry count of a table box (version and flags, a 32-bit count, then `entryBytes` per
// entry past `headBytes`), or none when the entries don't fit in the box.
std::optional<quint32> entryCount(const Region& box, qint64 headBytes, qint64 entryBytes)
{
    if (!box.has(0, headBytes))
        return std::nullopt;
    const quint32 count = box.u32(headBytes - 4);
    if (qint64(count) > (box.size - headBytes) / entryBytes)
        return std::nullopt;
    return count;
}

enum class Kind { sound, picture, other };

// Handlers of tracks that carry neither sound nor picture: text and chapters, subtitles,
// timecode, metadata and hints. Any other handler is one this reader doesn't know.
bool isOtherHandler(quint32 handler)
{
    static constexpr quint32 kOthers[] = {fourcc("text"), fourcc("sbtl"), fourcc("subt"), fourcc("subp"),
                                          fourcc("clcp"), fourcc("tmcd"), fourcc("meta"), fourcc("mdta"),
                                          fourcc("hint")};
    return std::find(std::begin(kOthers), std::end(kOthers), handler) != std::end(kOthers);
}

struct Track {
    Kind kind = Kind::other;
    Span span;
    quint64 samples = 0;
};

// The run-length tables of one track's sample times.
struct Run {
    quint64 count = 0;
    qint64 value = 0;
};

std::optional<std::vector<Run>> runsOf(const Region& box, bool signedValues, quint64 sampleCount)
{
    const std::optional<quint32> count = entryCount(box, 8, 8);
    if (!count)
        return std::nullopt;
    std::vector<Run> runs;
    runs.reserve(*count);
    quint64 total = 0;
    for (quint32 i = 0; i < *count; ++i) {
        const quint64 samples = box.u32(8 + qint64(i) * 8);
        const quint32 raw = box.u32(12 + qint64(i) * 8);
        // A sample's duration past 2^31 ticks is a writer's negative one.
        if (!signedValues && raw > quint32(std::numeric_limits<qint32>::max()))
            return std::nullopt;
        total += samples;
        if (total > sampleCount)
            return std::nullopt;
        runs.push_back({samples, signedValues ? qint64(qint32(raw)) : qint64(raw)});
    }
    if (total != sampleCount)
        return std::nullopt;
    return runs;
}

// Each sample's decoding time (stts) and composition offset (ctts), run by run: `visit(first
// sample, samples, first decoding time, duration, offset)` for each stretch where both hold.
template <typename Visit>
void forEachStretch(const std::vector<Run>& durations, const std::vector<Run>& offsets, Visit visit)
{
    qint64 decodeTime = 0;
    quint64 sample = 0;
    size_t d = 0;
    size_t o = 0;
    quint64 durationLeft = durations.empty() ? 0 : durations[0].count;
    quint64 offsetLeft = offsets.empty() ? 0 : offsets[0].count;
    while (d < durations.size()) {
        if (durationLeft == 0) {
            if (++d < durations.size())
                durationLeft = durations[d].count;
            continue;
        }
        if (!offsets.empty() && offsetLeft == 0) {
            if (++o >= offsets.size())
                return; // counted equal to the samples by runsOf: not reached
            offsetLeft = offsets[o].count;
            continue;
        }
        const quint64 samples = offsets.empty() ? durationLeft : std::min(durationLeft, offsetLeft);
        const qint64 duration = durations[d].value;
        visit(sample, samples, decodeTime, duration, offsets.empty() ? 0 : offsets[o].value);
        // Bounded: at most 2^26 samples of at most 2^31 ticks each.
        decodeTime += qint64(samples) * duration;
        sample += samples;
        durationLeft -= samples;
        if (!offsets.empty())
            offsetLeft -= samples;
    }
}

// The samples a track holds in the file: the earliest presentation time and the latest end
// of those there, in media ticks, and how many there are.
struct Held {
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 end = std::numeric_limits<qint64>::min();
    qint64 endBeforeLast = std::numeric_limits<qint64>::min(); // of all samples but the last
    quint64 samples = 0;
};

// Over all samples when `present` is empty, else over those it marks.
Held heldOf(const std::vector<Run>& durations, const std::vector<Run>& offsets, quint64 sampleCount,
            const std::vector<bool>& present)
{
    Held held;
    forEachStretch(durations, offsets,
                   [&](quint64 sample, quint64 samples, qint64 decodeTime, qint64 duration, qint64 offset) {
                       if (present.empty()) {
                           held.first = std::min(held.first, decodeTime + offset);
                           held.end = std::max(held.end, decodeTime + qint64(samples) * duration + offset);
                           const quint64 beforeLast = sample + samples == sampleCount ? samples - 1 : samples;
                           if (beforeLast > 0)
                               held.endBeforeLast = std::max(held.endBeforeLast,
                                                             decodeTime + qint64(beforeLast) * duration + offset);
                           held.samples += samples;
                           return;
                       }
                       for (quint64 i = 0; i < samples; ++i) {
                           if (!present[sample + i])
                               continue;
                           const qint64 start = decodeTime + qint64(i) * duration + offset;
                           held.first = std::min(held.first, start);
                           held.end = std::max(held.end, start + duration);
                           ++held.samples;
                       }
                   });
    return held;
}

// The decoding time of sample `index` (from 0).
qint64 decodeTimeOf(const std::vector<Run>& durations, quint64 index)
{
    qint64 decodeTime = 0;
    for (const Run& run : durations) {
        if (index < run.count)
            return decodeTime + qint64(index) * run.value;
        decodeTime += qint64(run.count) * run.value;
        index -= run.count;
    }
    return decodeTime;
}

// Whether the chunk tables (stco/co64 offsets, stsc samples per chunk, stsz sizes) place
// exactly the track's samples. `present` is left empty when every chunk ends within the
// file's `fileSize` bytes, else marks the samples whose chunk does.
bool placeSamples(const Region& stsc, const Region& offsets, bool wideOffsets, const Region& stsz,
                  quint64 sampleCount, qint64 fileSize, std::vector<bool>* present)
{
    const std::optional<quint32> ranges = entryCount(stsc, 8, 12);
    const qint64 offsetBytes = wideOffsets ? 8 : 4;
    const std::optional<quint32> chunks = entryCount(offsets, 8, offsetBytes);
    if (!ranges || !chunks)
        return false;
    present->clear();
    quint64 sample = 0;
    quint64 nextChunk = 1;
    for (quint32 range = 0; range < *ranges; ++range) {
        const quint64 first = stsc.u32(8 + qint64(range) * 12);
        const quint64 perChunk = stsc.u32(12 + qint64(range) * 12);
        const quint64 last = range + 1 < *ranges ? quint64(stsc.u32(8 + qint64(range + 1) * 12)) - 1 : *chunks;
        if (first != nextChunk || last < first || last > *chunks)
            return false;
        for (quint64 chunk = first; chunk <= last; ++chunk) {
            if (perChunk > sampleCount - sample)
                return false;
            const quint64 sampleBytes = stsz.u32(4);
            quint64 bytes = perChunk * sampleBytes; // within 2^26 × 2^32
            for (quint64 i = 0; sampleBytes == 0 && i < perChunk; ++i)
                bytes += stsz.u32(12 + qint64(sample + i) * 4);
            const qint64 at = 8 + qint64(chunk - 1) * offsetBytes;
            const quint64 offset = wideOffsets ? offsets.u64(at) : offsets.u32(at);
            if (offset > quint64(fileSize) || bytes > quint64(fileSize) - offset) {
                if (present->empty())
                    present->assign(sampleCount, true);
                std::fill_n(present->begin() + qint64(sample), perChunk, false);
            }
            sample += perChunk;
        }
        nextChunk = last + 1;
    }
    return nextChunk == quint64(*chunks) + 1 && sample == sampleCount;
}

// The played part of a track's media by its edit list: what the leading empty edits put
// before it (in the movie's ticks), and the one played edit's start and length.
struct Edit {
    quint64 emptyTicks = 0;
    qint64 mediaTime = 0;
    quint64 duration = 0; // in the movie's ticks; 0: to the media's end
    bool edited = false;
};

std::optional<Edit> editOf(const std::optional<Region>& edts)
{
    Edit edit;
    if (!edts)
        return edit;
    const std::optional<std::vector<Child>> boxes = childrenOf(*edts);
    std::optional<Region> elst;
    if (!boxes || !single(*boxes, fourcc("elst"), &elst))
        return std::nullopt;
    if (!elst)
        return edit;
    const int version = versionOf(*elst);
    if (version != 0 && version != 1)
        return std::nullopt;
    const qint64 entryBytes = version == 1 ? 20 : 12;
    const std::optional<quint32> count = entryCount(*elst, 8, entryBytes);
    if (!count)
        return std::nullopt;
    for (quint32 i = 0; i < *count; ++i) {
        const qint64 at = 8 + qint64(i) * entryBytes;
        const quint64 duration = version == 1 ? elst->u64(at) : elst->u32(at);
        const qint64 mediaTime = version == 1 ? qint64(elst->u64(at + 8)) : qint64(qint32(elst->u32(at + 4)));
        const quint32 rate = elst->u32(at + (version == 1 ? 16 : 8));
        if (duration > quint64(std::numeric_limits<qint64>::max()) - edit.emptyTicks)
            return std::nullopt;
        if (mediaTime == -1 && !edit.edited) {
            edit.emptyTicks += duration;
            continue;
        }
        // One played edit, at its own speed, after the empty ones: anything else is a cut
        // list this reader doesn't place.
        if (edit.edited || mediaTime < 0 || rate != kNormalRate)
            return std::nullopt;
        edit = {edit.emptyTicks, mediaTime, duration, true};
    }
    if (*count > 0 && !edit.edited)
        return std::nullopt;
    return edit;
}

// The sync samples' numbers (stss, from 1, ascending); no box: every sample is one.
struct SyncSamples {
    std::optional<Region> box;
    quint32 count = 0;
};

// The latest end of a keyframe (a sync sample) before the last sample, in media ticks.
qint64 keyframeEndBeforeLast(const std::vector<Run>& durations, const std::vector<Run>& offsets,
                             const SyncSamples& sync, quint64 samples)
{
    qint64 latest = std::numeric_limits<qint64>::min();
    quint32 nextSync = 0; // the stss entry to come
    forEachStretch(durations, offsets,
                   [&](quint64 sample, quint64 count, qint64 decodeTime, qint64 duration, qint64 offset) {
                       for (quint64 i = 0; i < count && sample + i + 1 < samples; ++i) {
                           const quint64 number = sample + i + 1; // stss counts from 1
                           bool isSync = !sync.box;
                           while (sync.box && nextSync < sync.count && sync.box->u32(8 + qint64(nextSync) * 4) <= number) {
                               isSync = isSync || sync.box->u32(8 + qint64(nextSync) * 4) == number;
                               ++nextSync;
                           }
                           if (isSync)
                               latest = std::max(latest, decodeTime + qint64(i + 1) * duration + offset);
                       }
                   });
    return latest;
}

// How many samples of a whole track ffmpeg's demuxer hands out under its played edit, or none
// when that isn't certain. It drops what lies before the edit beyond a decoder's preroll: for
// sound, the samples before the one holding a second before the edit's start; for picture,
// those before the last keyframe at or before it (only a track whose first keyframe is that
// one is counted here). It stops at the first sample (a keyframe, for picture) that reaches
// the edit's end: counted only when no sample before the last does.
std::optional<quint64> packetsUnderEdit(Kind kind, const Held& held, const Edit& edit,
                                        const std::vector<Run>& durations, const std::vector<Run>& offsets,
                                        const SyncSamples& sync, quint64 samples, double timescale,
                                        quint32 movieTimescale)
{
    if (!edit.edited || samples == 0)
        return samples;
    if (edit.duration > 0) {
        const double end = double(edit.mediaTime) + double(edit.duration) / movieTimescale * timescale;
        const qint64 reaching = kind == Kind::sound ? held.endBeforeLast
                                                    : keyframeEndBeforeLast(durations, offsets, sync, samples);
        if (reaching != std::numeric_limits<qint64>::min() && double(reaching) >= end)
            return std::nullopt;
    }
    if (kind == Kind::sound) {
        if (!offsets.empty())
            return std::nullopt;
        const qint64 search = std::max<qint64>(0, edit.mediaTime - qint64(timescale));
        // The last sample starting at or before `search` is the first handed out.
        quint64 low = 0;
        quint64 high = samples - 1;
        while (low < high) {
            const quint64 middle = low + (high - low + 1) / 2;
            if (decodeTimeOf(durations, middle) <= search)
                low = middle;
            else
                high = middle - 1;
        }
        return samples - low;
    }
    // Picture: the first sample must be a keyframe, and no later keyframe start by the edit's.
    quint64 secondSync = samples; // index from 0; none: past the end
    if (sync.box) {
        if (sync.count == 0 || sync.box->u32(8) != 1)
            return std::nullopt;
        if (sync.count > 1)
            secondSync = quint64(sync.box->u32(12)) - 1;
    } else if (samples > 1) {
        secondSync = 1;
    }
    if (secondSync < samples && decodeTimeOf(durations, secondSync) <= edit.mediaTime)
        return std::nullopt;
    return samples;
}

// One track; none when it can't be read. A track neither sound nor picture is only named.
std::optional<Track> trackOf(const Region& trak, quint32 movieTimescale, qint64 fileSize)
{
    const std::optional<std::vector<Child>> trakBoxes = childrenOf(trak);
    if (!trakBoxes)
        return std::nullopt;
    const std::optional<Region> mdia = required(*trakBoxes, fourcc("mdia"));
    std::optional<Region> edts;
    if (!mdia || !single(*trakBoxes, fourcc("edts"), &edts))
        return std::nullopt;
    const std::optional<std::vector<Child>> mdiaBoxes = childrenOf(*mdia);
    if (!mdiaBoxes)
        return std::nullopt;
    const std::optional<Region> hdlr = required(*mdiaBoxes, fourcc("hdlr"));
    if (!hdlr || !hdlr->has(8, 4))
        return std::nullopt;
    Track track;
    const quint32 handler = hdlr->u32(8);
    if (handler == fourcc("soun"))
        track.kind = Kind::sound;
    else if (handler == fourcc("vide"))
        track.kind = Kind::picture;
    else if (isOtherHandler(handler))
        return track;
    else
        return std::nullopt;

    const std::optional<Region> mdhd = required(*mdiaBoxes, fourcc("mdhd"));
    const std::optional<Region> minf = required(*mdiaBoxes, fourcc("minf"));
    if (!mdhd || !minf)
        return std::nullopt;
    const int mdhdVersion = versionOf(*mdhd);
    const qint64 timescaleAt = mdhdVersion == 1 ? 20 : 12;
    if ((mdhdVersion != 0 && mdhdVersion != 1) || !mdhd->has(timescaleAt, 4) || mdhd->u32(timescaleAt) == 0)
        return std::nullopt;
    const double timescale = mdhd->u32(timescaleAt);

    const std::optional<std::vector<Child>> minfBoxes = childrenOf(*minf);
    const std::optional<Region> stbl = minfBoxes ? required(*minfBoxes, fourcc("stbl")) : std::nullopt;
    const std::optional<std::vector<Child>> tables = stbl ? childrenOf(*stbl) : std::nullopt;
    if (!tables || contains(*tables, fourcc("stz2")))
        return std::nullopt;
    const std::optional<Region> stsd = required(*tables, fourcc("stsd"));
    const std::optional<Region> stts = required(*tables, fourcc("stts"));
    const std::optional<Region> stsc = required(*tables, fourcc("stsc"));
    const std::optional<Region> stsz = required(*tables, fourcc("stsz"));
    std::optional<Region> ctts;
    std::optional<Region> stco;
    std::optional<Region> co64;
    SyncSamples sync;
    if (!stsd || !stts || !stsc || !stsz || !single(*tables, fourcc("ctts"), &ctts)
        || !single(*tables, fourcc("stco"), &stco) || !single(*tables, fourcc("co64"), &co64)
        || !single(*tables, fourcc("stss"), &sync.box) || bool(stco) == bool(co64))
        return std::nullopt;
    const std::optional<quint32> descriptions = entryCount(*stsd, 8, 8);
    if (!descriptions || *descriptions == 0)
        return std::nullopt;
    if (sync.box) {
        const std::optional<quint32> syncCount = entryCount(*sync.box, 8, 4);
        if (!syncCount)
            return std::nullopt;
        sync.count = *syncCount;
    }

    // One size per sample, each in the table, or one for all that the file must hold: the
    // count is bounded by the file's bytes either way.
    if (!stsz->has(0, 12))
        return std::nullopt;
    const quint64 sampleBytes = stsz->u32(4);
    const quint64 samples = stsz->u32(8);
    if (samples > kMaxSamples
        || (sampleBytes == 0 ? qint64(samples) > (stsz->size - 12) / 4 : samples * sampleBytes > quint64(fileSize)))
        return std::nullopt;

    const std::optional<std::vector<Run>> durations = runsOf(*stts, false, samples);
    // Raw sound, one size and one tick for all samples, is handed out by ffmpeg a chunk or a
    // part of one at a time: its packets aren't its samples.
    if (track.kind == Kind::sound && sampleBytes != 0 && durations && durations->size() == 1
        && durations->front().value == 1)
        return std::nullopt;
    const std::optional<std::vector<Run>> offsets = ctts ? runsOf(*ctts, true, samples) : std::vector<Run>{};
    const std::optional<Edit> edit = editOf(edts);
    std::vector<bool> present;
    if (!durations || !offsets || !edit
        || !placeSamples(*stsc, stco ? *stco : *co64, bool(co64), *stsz, samples, fileSize, &present))
        return std::nullopt;
    if (edit->edited && movieTimescale == 0)
        return std::nullopt;
    const Held held = heldOf(*durations, *offsets, samples, present);
    if (present.empty()) {
        const std::optional<quint64> packets =
            packetsUnderEdit(track.kind, held, *edit, *durations, *offsets, sync, samples, timescale, movieTimescale);
        if (!packets)
            return std::nullopt;
        track.samples = *packets;
    } else {
        // Cut: what is there, each sample a packet.
        track.samples = held.samples;
    }
    if (held.samples == 0 || held.end <= held.first)
        return track;
    if (!edit->edited) {
        track.span = {double(held.first) / timescale, double(held.end) / timescale, true};
        return track;
    }
    // The played edit shows the media from its media time for its duration, after the empty
    // edits: what an edit hides (an encoder's priming, frames before a cut) isn't played.
    const double shift = double(edit->emptyTicks) / movieTimescale;
    const double from = double(std::max(held.first, edit->mediaTime));
    double to = double(held.end);
    if (edit->duration > 0)
        to = std::min(to, double(edit->mediaTime) + double(edit->duration) / movieTimescale * timescale);
    if (to > from)
        track.span = {shift + (from - double(edit->mediaTime)) / timescale,
                      shift + (to - double(edit->mediaTime)) / timescale, true};
    return track;
}

void widen(Span* span, const Span& more)
{
    if (!more.present)
        return;
    if (!span->present) {
        *span = more;
        return;
    }
    span->start = std::min(span->start, more.start);
    span->end = std::max(span->end, more.end);
}

std::optional<Measured> measureMovie(const Region& moov, qint64 fileSize)
{
    const std::optional<std::vector<Child>> boxes = childrenOf(moov);
    if (!boxes || contains(*boxes, fourcc("cmov")) || contains(*boxes, fourcc("mvex")))
        return std::nullopt;
    const std::optional<Region> mvhd = required(*boxes, fourcc("mvhd"));
    if (!mvhd)
        return std::nullopt;
    const int version = versionOf(*mvhd);
    const qint64 timescaleAt = version == 1 ? 20 : 12;
    if ((version != 0 && version != 1) || !mvhd->has(timescaleAt, 4))
        return std::nullopt;
    const quint32 movieTimescale = mvhd->u32(timescaleAt);

    Measured measured;
    bool anyTrack = false;
    for (const Child& child : *boxes) {
        if (child.type != fourcc("trak"))
            continue;
        const std::optional<Track> track = trackOf(child.payload, movieTimescale, fileSize);
        if (!track)
            return std::nullopt;
        anyTrack = true;
        if (track->kind == Kind::sound) {
            measured.audio = true;
            measured.soundPackets += qint64(track->samples);
            widen(&measured.sound, track->span);
        } else if (track->kind == Kind::picture) {
            measured.video = true;
            measured.picturePackets += qint64(track->samples);
            widen(&measured.picture, track->span);
        }
    }
    if (!anyTrack)
        return std::nullopt;
    Span both;
    widen(&both, measured.sound);
    widen(&both, measured.picture);
    measured.seconds = both.seconds();
    measured.timed = true;
    return measured;
}

// The boxes a movie file may open with: ISO's file type, or an old QuickTime movie's first box.
bool opensMovie(quint32 type)
{
    static constexpr quint32 kFirst[] = {fourcc("ftyp"), fourcc("moov"), fourcc("mdat"),
                                         fourcc("wide"), fourcc("free"), fourcc("skip")};
    return std::find(std::begin(kFirst), std::end(kFirst), type) != std::end(kFirst);
}

bool readFully(const ReadAt& read, qint64 offset, char* into, qint64 length)
{
    return read(offset, into, length) == length;
}

} // namespace

Reading measure(const ReadAt& read, qint64 size)
{
    using Verdict = Reading::Verdict;
    QByteArray moov;
    bool haveMovie = false;
    qint64 at = 0;
    for (int box = 0; at < size; ++box) {
        uchar head[16] = {};
        const qint64 headBytes = std::min<qint64>(16, size - at);
        if (box >= kMaxTopLevelBoxes || !readFully(read, at, reinterpret_cast<char*>(head), headBytes))
            return {};
        // A tail too short for a box head: what the movie box places decides.
        if (headBytes < 8)
            break;
        const Region header{head, headBytes};
        quint64 boxSize = header.u32(0);
        const quint32 type = header.u32(4);
        qint64 headSize = 8;
        if (box == 0 && !opensMovie(type))
            return {};
        if (boxSize == 1 && headBytes == 16) {
            boxSize = header.u64(8);
            headSize = 16;
        } else if (boxSize == 0) {
            boxSize = quint64(size - at); // the last box, to the file's end
        }
        if (type == fourcc("moof"))
            return {};
        if (boxSize < quint64(headSize) || boxSize > quint64(size - at)) {
            // Past the file's end: cut. With the movie box read whole, its samples that are
            // there are measured; else the index itself is gone or cut.
            if (haveMovie && type != fourcc("moov"))
                break;
            return {Verdict::cut, {}};
        }
        if (type == fourcc("moov")) {
            const qint64 payload = qint64(boxSize) - headSize;
            if (haveMovie || payload > kMaxMovieBytes)
                return {};
            moov.resize(payload);
            if (!readFully(read, at + headSize, moov.data(), payload))
                return {};
            haveMovie = true;
        }
        at += qint64(boxSize);
    }
    // A movie whose media are elsewhere isn't measured by what this file holds.
    if (!haveMovie || media::movie_references::pointsOutside(read, size))
        return {};
    const std::optional<Measured> measured =
        measureMovie({reinterpret_cast<const uchar*>(moov.constData()), moov.size()}, size);
    if (!measured)
        return {};
    return {Verdict::measured, *measured};
}

Reading measureDescriptor(int descriptor)
{
    const std::optional<media::movie_references::OpenedBytes> bytes = media::movie_references::openedBytes(descriptor);
    return bytes ? measure(bytes->read, bytes->size) : Reading{};
}

} // namespace varnel::movie_index
