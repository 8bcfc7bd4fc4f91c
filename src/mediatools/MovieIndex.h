#pragma once

#include "mediatools/OutputCheck.h"
#include "platform/media/MovieReferences.h"

#include <optional>

namespace varnel::movie_index {

// The measure of a QuickTime or ISO base media file (mov, mp4, m4a, m4v, m4b, 3gp) read from
// its own index, in-process: the sound ("soun") and picture ("vide") tracks, each track's
// samples (stts, ctts) placed by its edit list (elst) in the movie's time (mvhd), and its
// packets counted as ffmpeg's demuxer hands them out: every sample but those an edit hides
// beyond a decoder's preroll. What the packet pass of ffprobe gives, without a process and
// without reading a sample. A span is what the edit list presents; ffprobe's also holds the
// preroll an edit hides before it (an encoder's priming, the frames before a cut), at most a
// second of sound or a keyframe interval of picture.
//
// The data must be there. A movie whose samples the file holds only in part (its index
// whole, the samples after it cut) measures what is there: a cut file must never pass as
// whole, and a packet pass can't be trusted to say so (ffmpeg hands out a cut last packet as
// whole). A file whose boxes run past its end before the movie box is whole is `cut`: its
// index is gone or cut, and nothing it claims is read.
//
// Anything not fully understood is `unread`, and the caller reads the file another way: a
// file that isn't box-shaped, a fragmented movie (mvex, moof), a compressed movie (cmov), a
// movie that takes its media from elsewhere, a missing or repeated box, tables that disagree,
// an edit list of more than one played edit or at another rate, an edit that hides whole
// samples in a way whose packet count isn't certain, samples of one size for all (raw sound,
// which ffmpeg hands out a chunk at a time), compact sample sizes (stz2), more than kMaxSamples
// samples in a track or a movie box over kMaxMovieBytes.

// Reads up to `length` bytes at `offset` into `into`; the count read (short at the end), or -1.
using ReadAt = media::movie_references::ReadAt;

inline constexpr qint64 kMaxMovieBytes = 64LL * 1024 * 1024;
inline constexpr quint64 kMaxSamples = 1ULL << 26;

struct Reading {
    enum class Verdict { measured, cut, unread };
    Verdict verdict = Verdict::unread;
    OutputCheck::Measured measured; // when measured
};

// The reading of the file of `size` bytes that `read` reads.
Reading measure(const ReadAt& read, qint64 size);

// measure() of the regular file open at `descriptor` (movie_references::openedBytes).
Reading measureDescriptor(int descriptor);

} // namespace varnel::movie_index
