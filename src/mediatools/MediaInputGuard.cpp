#include "mediatools/MediaInputGuard.h"

#include "mediatools/InputVerdicts.h"
#include "mediatools/ToolInstaller.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

const QString kFormatOption = QStringLiteral("-f");
const QString kInputOption = QStringLiteral("-i");

std::optional<QString> locateFfprobe()
{
    return ToolInstaller::locate(QStringLiteral("ffprobe"));
}

// An ffmpeg list pinned by the guard, or why it can't run.
struct Guarded {
    std::optional<QStringList> arguments;
    QString failureText;
};

Guarded guard(const std::optional<QString>& ffprobe, const QStringList& arguments, const OpenedFilePtr& opened)
{
    if (!ffprobe)
        return {std::nullopt, MediaInputGuard::noProbeText()};
    QString failureText;
    std::optional<QStringList> pinned = MediaInputGuard::pinnedBlocking(*ffprobe, arguments, opened, &failureText);
    if (!pinned)
        return {std::nullopt, failureText};
    return {std::move(pinned), {}};
}

// What ffmpeg itself says of a file it can't open at all ("<path>: Permission denied"), so a
// missing, unreadable or folder input keeps its reason; none when the file opens.
std::optional<QString> openFailureText(const QString& source)
{
    const int descriptor = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int error = descriptor < 0 ? errno : 0;
    if (descriptor >= 0) {
        struct stat status {};
        if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode))
            error = EISDIR;
        ::close(descriptor);
    }
    if (error == 0)
        return std::nullopt;
    return source + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString MediaInputGuard::refusedText()
{
    return QStringLiteral("This file can't be read as media: it is missing or damaged, or it lists other files or "
                          "addresses to read instead.");
}

QString MediaInputGuard::noProbeText()
{
    return QStringLiteral("ffprobe is needed to check this file before it is read: install it (status bar → Tools).");
}

const QStringList& MediaInputGuard::localFormats()
{
    // By the names ffmpeg gives its demuxers; a demuxer with several names ("mov,mp4,m4a,…",
    // "matroska,webm") is allowed by any of them. Left out on purpose: hls, dash, imf, concat,
    // sdp, rtsp, rtp, sap, image2 (a pattern in the name), vobsub (a second file), avisynth,
    // vapoursynth, lavfi and the other inputs that read what the file names.
    static const QStringList formats{
        "mov",  "matroska", "webm", "avi",  "asf", "flv",  "mpeg", "mpegts", "mpegvideo", "m4v",
        "h264", "hevc",     "ivf",  "dv",   "nut", "rm",   "ogg",  "mp3",    "aac",       "ac3",
        "eac3", "dts",      "truehd", "flac", "wav", "w64", "aiff", "caf",   "ape",       "wv",
        "mpc",  "mpc8",     "tta",  "shn",  "tak", "dsf",  "iff",  "amr",    "au",        "loas"};
    return formats;
}

QStringList MediaInputGuard::localInputOptions()
{
    return {"-format_whitelist", localFormats().join(u','), "-protocol_whitelist", "file"};
}

QStringList MediaInputGuard::probeArguments(const QString& source)
{
    return QStringList{"-v", "error"} + localInputOptions()
        + QStringList{"-show_entries", "format=format_name", "-of", "default=noprint_wrappers=1:nokey=1", source};
}

std::optional<QString> MediaInputGuard::inputFormat(const QByteArray& probeOutput)
{
    // ffprobe names a demuxer by all its names at once ("matroska,webm"); "-f" takes any one.
    const QStringList names = QString::fromUtf8(probeOutput).trimmed().split(u',', Qt::SkipEmptyParts);
    const bool local = std::any_of(names.begin(), names.end(),
                                   [](const QString& name) { return localFormats().contains(name.trimmed()); });
    if (!local)
        return std::nullopt;
    return names.first().trimmed();
}

std::optional<QString> MediaInputGuard::formatBlocking(const QString& ffprobe, const QString& source,
                                                       const OpenedFilePtr& opened)
{
    // Checked without blocking first: ffprobe would wait for a FIFO's writer. An opened file's
    // "/dev/fd/<n>" reaches the same file here.
    const std::optional<InputVerdicts::Identity> file = InputVerdicts::identify(source);
    if (!file)
        return std::nullopt;
    if (std::optional<QString> known = InputVerdicts::format(*file))
        return known;
    const std::optional<QByteArray> output =
        ToolProcess::captureBlocking(ffprobe, probeArguments(source), ToolProcess::ExitRule::requireSuccess, {},
                                     opened ? opened->descriptor() : -1);
    std::optional<QString> format = output ? inputFormat(*output) : std::nullopt;
    if (format)
        InputVerdicts::remember(source, *file, *format);
    return format;
}

std::optional<QStringList> MediaInputGuard::pinnedBlocking(const QString& ffprobe, const QStringList& arguments,
                                                           const OpenedFilePtr& opened, QString* failureText)
{
    QStringList pinned;
    bool formatGiven = false; // by the caller, among the options of the coming input
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == kFormatOption) {
            formatGiven = true;
        } else if (argument == kInputOption && i + 1 < arguments.size()) {
            if (!formatGiven) {
                const std::optional<QString> format = formatBlocking(ffprobe, arguments.at(i + 1), opened);
                if (!format) {
                    if (failureText)
                        *failureText = (opened ? std::nullopt : openFailureText(arguments.at(i + 1))).value_or(refusedText());
                    return std::nullopt;
                }
                pinned << kFormatOption << *format;
            }
            formatGiven = false;
        }
        pinned << argument;
    }
    return pinned;
}

QStringList MediaInputGuard::pinned(const QStringList& arguments, const QString& format)
{
    QStringList result = arguments;
    const qsizetype input = result.indexOf(kInputOption);
    if (input >= 0) {
        result.insert(input, format);
        result.insert(input, kFormatOption);
    }
    return result;
}

std::optional<QStringList> MediaInputGuard::localProbe(const QStringList& arguments)
{
    if (arguments.isEmpty() || !RegularFile(arguments.last()).isOpen())
        return std::nullopt;
    QStringList guarded = arguments;
    const QStringList options = localInputOptions();
    for (const QString& option : options)
        guarded.insert(guarded.size() - 1, option);
    return guarded;
}

void MediaInputGuard::runFFmpeg(const QString& ffmpeg, const QStringList& arguments, double sourceDurationSeconds,
                                FFmpegRunner::Progress progress, FFmpegRunner::Completion done,
                                const CancellationPtr& cancellation, QObject* context,
                                const std::optional<QString>& ffprobe, const OpenedFilePtr& opened)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    QtConcurrent::run(&ToolProcess::pool(ToolPriority::userInitiated),
                      [arguments, ffprobe, opened] { return guard(ffprobe ? ffprobe : locateFfprobe(), arguments, opened); })
        .then(receiver, [=, progress = std::move(progress), done = std::move(done)](const Guarded& guarded) {
            if (!guarded.arguments) {
                // As FFmpegRunner delivers a run's outcome: a cancel wins.
                const bool cancelled = cancellation && cancellation->isCancelled();
                if (done)
                    done({cancelled ? FFmpegRunner::Outcome::Status::Cancelled : FFmpegRunner::Outcome::Status::Failed,
                          cancelled ? FFmpegRunner::cancelledText() : guarded.failureText});
                return;
            }
            FFmpegRunner::run(ffmpeg, *guarded.arguments, sourceDurationSeconds, progress, done, cancellation, context,
                              opened ? opened->descriptor() : -1);
        });
}

QFuture<ToolProcess::RunResult> MediaInputGuard::run(const QString& ffmpeg, const QStringList& arguments,
                                                     const ToolJobBounds& bounds)
{
    return QtConcurrent::run(&ToolProcess::pool(ToolPriority::userInitiated), [ffmpeg, arguments, bounds] {
        const Guarded guarded = guard(locateFfprobe(), arguments, {});
        if (!guarded.arguments)
            return ToolProcess::RunResult{false, guarded.failureText};
        return ToolProcess::runBlocking(ffmpeg, *guarded.arguments, bounds);
    });
}

QFuture<std::optional<QByteArray>> MediaInputGuard::capture(const QString& ffprobe, const QStringList& arguments,
                                                            ToolPriority priority, ToolProcess::ExitRule rule,
                                                            const ToolJobBounds& bounds)
{
    return QtConcurrent::run(&ToolProcess::pool(priority), [ffprobe, arguments, rule, bounds]() -> std::optional<QByteArray> {
        const std::optional<QStringList> guarded = localProbe(arguments);
        if (!guarded)
            return std::nullopt;
        return ToolProcess::captureBlocking(ffprobe, *guarded, rule, bounds);
    });
}

} // namespace varnel
