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
// is such a list, a tool would read and convert whatever it names. So ffprobe first names
// the file's container; a file whose container is one of those, that ffprobe can't read, or
// that can't be checked (no ffprobe) is refused with refusedText() and never read; and the
// tool reads the rest with exactly the demuxer the probe named ("-f" before its input), so
// it can't guess again.
//
// Threads: the *Blocking forms on worker threads only. runFFmpeg from the main thread (as
// FFmpegRunner::run); run and capture from any thread, as ToolProcess's.
class MediaInputGuard {
public:
    // The failure text of a refused input, and of a run whose inputs can't be checked.
    static QString refusedText();
    static QString noProbeText();

    // The ffprobe arguments that print the container of `source`, and the demuxer to read it
    // with from what they printed: the first of its names, or none for a refused demuxer (see
    // refusedFormats) or an empty answer.
    static QStringList probeArguments(const QString& source);
    static std::optional<QString> inputFormat(const QByteArray& probeOutput);
    // Demuxers that open other files or addresses named by the input.
    static const QStringList& refusedFormats();

    // The demuxer to read `source` with, or none when it is refused. `opened`, when set, is
    // what `source` ("/dev/fd/<n>") names.
    static std::optional<QString> formatBlocking(const QString& ffprobe, const QString& source,
                                                 const OpenedFilePtr& opened = {});

    // An ffmpeg argument list with every input pinned: "-f" and its demuxer put before each
    // "-i" that has no format of the caller's. None when an input is refused; `failureText`,
    // when given, then says why: what ffmpeg says of a file that can't be opened at all
    // ("<path>: Permission denied"), else refusedText().
    static std::optional<QStringList> pinnedBlocking(const QString& ffprobe, const QStringList& arguments,
                                                     const OpenedFilePtr& opened = {}, QString* failureText = nullptr);
    // `arguments` with "-f" and `format` put before their first "-i".
    static QStringList pinned(const QStringList& arguments, const QString& format);
    // An ffprobe argument list (its input last) with the input pinned; none when refused.
    static std::optional<QStringList> pinnedProbeBlocking(const QString& ffprobe, const QStringList& arguments);

    // FFmpegRunner::run behind the guard: the inputs are checked first (with `ffprobe`, found
    // by ToolInstaller::locate when none is given) and a refused one ends the run Failed with
    // the text of pinnedBlocking (noProbeText() without ffprobe), starting no ffmpeg. `opened`
    // is inherited by ffmpeg and ffprobe.
    static void runFFmpeg(const QString& ffmpeg, const QStringList& arguments, double sourceDurationSeconds,
                          FFmpegRunner::Progress progress, FFmpegRunner::Completion done,
                          const CancellationPtr& cancellation = {}, QObject* context = nullptr,
                          const std::optional<QString>& ffprobe = std::nullopt, const OpenedFilePtr& opened = {});

    // ToolProcess::run of an ffmpeg list behind the guard (a refusal fails with the text of
    // pinnedBlocking, a missing ffprobe with noProbeText()).
    static QFuture<ToolProcess::RunResult> run(const QString& ffmpeg, const QStringList& arguments,
                                               const ToolJobBounds& bounds = {});
    // ToolProcess::capture of an ffprobe list behind the guard (a refusal gives nothing).
    static QFuture<std::optional<QByteArray>> capture(const QString& ffprobe, const QStringList& arguments,
                                                      ToolPriority priority,
                                                      ToolProcess::ExitRule rule = ToolProcess::ExitRule::requireSuccess,
                                                      const ToolJobBounds& bounds = {});
};

} // namespace varnel
