#pragma once

#include "mediatools/Cancellation.h"
#include "mediatools/FFmpegRunner.h"
#include "mediatools/OpenedFile.h"
#include "mediatools/ToolProcess.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>

class QObject;

namespace varnel {

// The one guard in front of every ffmpeg and ffprobe run on a local file. Some demuxers read
// further files or addresses by what the file (or its name) says: a playlist, a list of
// files, a session description, an image-sequence pattern. Handed a crafted "film.mkv" that
// is such a list, a tool would read and convert whatever it names. So every local input is
// first opened without blocking and must be a regular file on that descriptor (a FIFO or a
// device is refused at once), and every ffprobe read of one, the guard's own included, may
// use only the local media demuxers (localFormats: "-format_whitelist", and the plain file
// protocol), so not even a probe opens what a list names. Before an ffmpeg run ffprobe names
// the file's container; a file it can't read that way, or that can't be checked (no ffprobe),
// is refused with refusedText() and never read; and the tool reads the rest with exactly the
// demuxer the probe named ("-f" before its input), so it can't guess again. The demuxer found
// is kept for the unchanged file (InputVerdicts): the next run on it probes no more. A movie
// whose media are in other files or at other addresses (a reference movie, samples kept
// elsewhere) is refused on its descriptor before any tool reads it, by the check and in the
// words of the GStreamer readers (movie_references::pointsOutside, kReferenceRefused), made
// again on every run: a run of ffmpeg on one would only end in ffmpeg's own log.
//
// The file checked is the file read: the guard's descriptor is what ffprobe probes and what
// the tool inherits and reads ("/dev/fd/<n>" in place of the name, the rest of the caller's
// list as written), so a name swapped after the check for a FIFO or another file changes
// nothing. A join's list ("-f concat") is checked the same way, each file it names included,
// and handed to ffmpeg in memory, naming the checked descriptors.
//
// The check reads the inputs before any tool starts; on a disk that stops answering it may go
// the stall limit (stall_limit::current) without progress and no longer, as a child may (a
// probe child's own progress counts as the check's):
// the run then fails with stall_limit::stoppedText for its tool (`Outcome::stalled`,
// `ToolProcess::Stop::stalled`; a capture gives nothing), and the check's worker is left to
// end whenever the disk answers.
//
// Every check, whichever form asks for it, is bounded so (formatBlocking, pinnedBlocking and
// localProbe included): a check that didn't answer within the stall limit counts as refused.
//
// Threads: the *Blocking forms and localProbe on worker threads only. runFFmpeg from the main thread (as
// FFmpegRunner::run); run and capture from any thread, as ToolProcess's.
class MediaInputGuard {
public:
    // The failure text of a refused input, and of a run whose inputs can't be checked.
    static QString refusedText();
    static QString noProbeText();

    // The ffprobe arguments that print the container of `source`, and the demuxer to read it
    // with from what they printed: the first of its names, or none for an empty answer or a
    // demuxer that is not a local one (see localFormats).
    static QStringList probeArguments(const QString& source);
    static std::optional<QString> inputFormat(const QByteArray& probeOutput);
    // The demuxers of local media files, which read nothing but the file itself: containers
    // and elementary streams, none of the playlists, manifests, lists of files, image
    // sequences, session descriptions or scripted inputs.
    static const QStringList& localFormats();
    // The input options that keep an ffprobe read to those demuxers and to plain files.
    static QStringList localInputOptions();

    // A tool's argument list as it runs, and the checked files it reads by descriptor (held
    // until the child has ended; see tool_children::prepare).
    struct Checked {
        QStringList arguments;
        OpenedFiles inputs;
    };

    // The demuxer to read `source` with, or none when it is refused: the verdict kept for the
    // unchanged file, else what a probe through the opened file names (and is then kept).
    static std::optional<QString> formatBlocking(const QString& ffprobe, const QString& source);

    // An ffmpeg argument list with every input checked and pinned: each "-i" path replaced by
    // the descriptor it was checked on, and "-f" and its demuxer put before each "-i" that has
    // no format of the caller's. An input of a caller's "-f lavfi" is no file and stays; one of
    // "-f concat" is a join's list (see the class comment). None when an input is refused;
    // `failureText`, when given, then says why: what ffmpeg says of a file that can't be opened
    // at all ("<path>: Permission denied"), kReferenceRefused for a movie whose media are
    // elsewhere, stall_limit::stoppedText for ffmpeg when the check didn't answer within the stall
    // limit, else refusedText().
    static std::optional<Checked> pinnedBlocking(const QString& ffprobe, const QStringList& arguments,
                                                 QString* failureText = nullptr);
    // An ffprobe argument list (its input last) with localInputOptions() put before its input
    // and the input read by descriptor; none when it can't be opened, isn't a regular file or
    // is a movie whose media are elsewhere. Never waits on a FIFO; reads a movie's box headers
    // (and inflates a compressed one), so worker threads only.
    static std::optional<Checked> localProbe(const QStringList& arguments);

    // FFmpegRunner::run behind the guard: the inputs are checked first (with `ffprobe`, found
    // by ToolInstaller::locate when none is given) and a refused one ends the run Failed with
    // the text of pinnedBlocking (noProbeText() without ffprobe), starting no ffmpeg.
    static void runFFmpeg(const QString& ffmpeg, const QStringList& arguments, double sourceDurationSeconds,
                          FFmpegRunner::Progress progress, FFmpegRunner::Completion done,
                          const CancellationPtr& cancellation = {}, QObject* context = nullptr,
                          const std::optional<QString>& ffprobe = std::nullopt);

    // ToolProcess::run of an ffmpeg list behind the guard (a refusal fails with the text of
    // pinnedBlocking, a missing ffprobe with noProbeText()).
    static QFuture<ToolProcess::RunResult> run(const QString& ffmpeg, const QStringList& arguments,
                                               const ToolJobBounds& bounds = {});
    static ToolProcess::RunResult runBlocking(const QString& ffmpeg, const QStringList& arguments,
                                              const ToolJobBounds& bounds = {});
    // ToolProcess::capture of an ffprobe list behind the guard (localProbe; a refusal gives
    // nothing): the read is its own guard, no probe runs before it.
    static QFuture<std::optional<QByteArray>> capture(const QString& ffprobe, const QStringList& arguments,
                                                      ToolPriority priority,
                                                      ToolProcess::ExitRule rule = ToolProcess::ExitRule::requireSuccess,
                                                      const ToolJobBounds& bounds = {});
    static std::optional<QByteArray> captureBlocking(const QString& ffprobe, const QStringList& arguments,
                                                     ToolProcess::ExitRule rule = ToolProcess::ExitRule::requireSuccess,
                                                     const ToolJobBounds& bounds = {});
};

} // namespace varnel
