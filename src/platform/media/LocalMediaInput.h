#pragma once

#include <QByteArray>
#include <QString>

typedef struct _GstElement GstElement;
typedef struct _GstDiscoverer GstDiscoverer;

namespace varnel {
class RegularFile;
}

// How GStreamer reads a file of the user's: as that file only. Every pipeline that reads a
// local path (the video player, frame grabs, media facts, the decode check, the m4a/aac audio
// reader) opens it first as a RegularFile, which never blocks and refuses a FIFO, a device or
// a socket, hands GStreamer that checked file again by its descriptor's name, and confines the
// pipeline so that a file which is a list of other media (an HLS or DASH list, a smooth
// streaming manifest) is refused instead of followed to other files or network addresses.
// Internet radio is a stream, not a local file, and keeps its HLS support.
namespace varnel::media::local_input {

// The error a confined pipeline posts when the file is such a list.
inline constexpr const char* kListRefused = "The file is a list of other files or addresses, not media; lists aren't followed.";

// The plain reason RegularFile refused `path`: missing, not a regular file, or unreadable.
QString refusal(const QString& path);

// "file:///proc/self/fd/N": the opened `file` again, for playbin and the discoverer, which
// open by URI. Valid while `file` stays open.
QByteArray uri(const RegularFile& file);

// Keeps every autoplugging bin that `element` is or comes to hold (decodebin, parsebin,
// uridecodebin) from plugging an adaptive-streaming demuxer (HLS, DASH, smooth streaming) or
// anything that reaches the network; the first such refusal posts kListRefused as an error on
// the bus. Call before the pipeline leaves NULL; again on the same element does nothing. Any
// thread.
void confine(GstElement* element);

// A discoverer (time limit in nanoseconds) whose every run is confined as above; nullptr when
// GStreamer can't make one. The caller unrefs it.
GstDiscoverer* confinedDiscoverer(quint64 timeoutNs);

} // namespace varnel::media::local_input
