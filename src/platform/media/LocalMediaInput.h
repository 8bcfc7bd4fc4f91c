#pragma once

#include "platform/RegularFile.h"
#include "platform/media/MovieReferences.h"

#include <QByteArray>
#include <QString>

typedef struct _GstElement GstElement;
typedef struct _GstDiscoverer GstDiscoverer;

// How GStreamer reads a file of the user's: as that file only. Every pipeline that reads a
// local path (the video player, frame grabs, media facts, the decode check, the m4a/aac audio
// reader) opens it first as a CheckedFile, which never blocks, refuses a FIFO, a device or a
// socket, and refuses a movie that takes its media from other files or addresses (a reference
// movie, or samples kept elsewhere); hands GStreamer that checked file again by its
// descriptor's name; and confines the pipeline, so that a file which is a list of other media
// (an HLS or DASH list, a smooth streaming manifest) is refused instead of followed to other
// files or network addresses, and a redirect to another location is never followed.
// Internet radio is a stream, not a local file, and keeps its HLS support.
namespace varnel::media::local_input {

// The error a confined pipeline posts when the file is such a list.
inline constexpr const char* kListRefused = "The file is a list of other files or addresses, not media; lists aren't followed.";
// The refusal of a movie whose pictures or sound are in other files or at other addresses, and
// the error a confined pipeline posts in place of a redirect to one: the same words as every
// other reader's refusal of such a movie.
using movie_references::kReferenceRefused;

// A local file opened to be read by GStreamer as itself, or refused with a plain reason. The
// only way a path is handed to a pipeline. Any thread; one owner.
class CheckedFile {
public:
    explicit CheckedFile(const QString& path);
    // The same check on a file the caller already opened as `path` (a failed open refused).
    CheckedFile(const QString& path, RegularFile opened);
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    // False when the file is missing, not a regular file, unreadable, or a movie whose media
    // are elsewhere; refusal() then says which.
    bool isReadable() const { return m_refusal.isEmpty(); }
    const QString& refusal() const { return m_refusal; }
    // "file:///proc/self/fd/N", for playbin and the discoverer, which open by URI; and
    // "/proc/self/fd/N", for filesrc. Both reach this very file while it stays open.
    QByteArray uri() const;
    QString location() const;

private:
    RegularFile m_file;
    QString m_refusal;
};

// Keeps every autoplugging bin that `element` is or comes to hold (decodebin, parsebin,
// uridecodebin) from plugging an adaptive-streaming demuxer (HLS, DASH, smooth streaming) or
// anything that reaches the network; the first such refusal posts kListRefused as an error on
// the bus. And keeps `element` (playbin, decodebin) from following a redirect: a demuxer that
// finds the file points elsewhere posts an error naming the other location, which playbin
// would load in its place; that error reaches `element` as kReferenceRefused, naming nothing.
// Call before the pipeline leaves NULL; again on the same element does nothing. Any thread.
void confine(GstElement* element);

// A discoverer (time limit in nanoseconds) whose every run is confined as above (its
// uridecodebin, when it names its first source); nullptr when GStreamer can't make one. The
// caller unrefs it.
GstDiscoverer* confinedDiscoverer(quint64 timeoutNs);

} // namespace varnel::media::local_input
