#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

// Whether a QuickTime or ISO base media file (mov, mp4, m4a, 3gp …) takes its media from
// outside itself. Such a file can be a reference movie (an "rmra" in its movie box, naming
// other movies by path or address, which a player is asked to load in its place), or a movie
// whose tracks keep their samples in other files (a data reference, "dref", that isn't the
// file itself). Either way, reading it as media means reading something else. Every reader of
// a user's movie decides by the same check (the GStreamer readers through local_input, the
// ffmpeg and ffprobe runs through MediaInputGuard) and refuses with the same words.
namespace varnel::media::movie_references {

// The refusal of such a movie, in every reader.
inline constexpr const char* kReferenceRefused =
    "The file refers to media in other files or at other addresses; references aren't followed.";

// Reads up to `length` bytes at `offset` into `into`; the count read (short at the end), or -1.
using ReadAt = std::function<qint64(qint64 offset, char* into, qint64 length)>;

// The regular file open at a descriptor, read with pread (the descriptor's offset untouched).
struct OpenedBytes {
    ReadAt read;
    qint64 size = 0;
};
// The bytes of the regular file open at `descriptor`; none when it isn't one or can't be read.
std::optional<OpenedBytes> openedBytes(int descriptor);

// True when the file of `size` bytes that `read` reads is such a movie: a top-level movie box
// ("moov") holds an "rmra", or one of its tracks' data references is anything but a
// "url ", "urn " or "alis" entry flagged self-contained. Boxes are walked as demuxers walk
// them; a file that isn't box-shaped, or whose boxes stop making sense, answers for what was
// walked. Reads the box headers and the data references only, never the samples.
// A compressed movie header ("cmov", CompressedMovieHeader.h) is inflated, within
// kMaxInflatedHeaderBytes for the whole file, and what it holds is checked the same way; one
// that can't be inflated so, or not read alike by both demuxers, counts as pointing outside
// (it can't be checked), and so does one inside another (which only ffmpeg would inflate).
bool pointsOutside(const ReadAt& read, qint64 size);
// pointsOutside() of the regular file open at `descriptor`; false when it isn't one or can't
// be read.
bool openedPointsOutside(int descriptor);

} // namespace varnel::media::movie_references
