#include "mediatools/MediaInputGuard.h"

#include "mediatools/InputVerdicts.h"
#include "mediatools/OutputCheck.h"
#include "mediatools/StallLimit.h"
#include "mediatools/ToolInstaller.h"
#include "platform/UnjoinedPool.h"
#include "platform/media/MovieReferences.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

const QString kFormatOption = QStringLiteral("-f");
const QString kInputOption = QStringLiteral("-i");
const QString kConcatFormat = QStringLiteral("concat");
// Caller-given input formats that read no file: their input is a description, not a path.
const QStringList kSourceFormats{QStringLiteral("lavfi")};
// A join's list names a few files; anything longer isn't one of ours.
constexpr qint64 kMaxListBytes = 1 << 20;

std::optional<QString> locateFfprobe()
{
    return ToolInstaller::locate(QStringLiteral("ffprobe"));
}

// An ffmpeg list checked by the guard, or why it can't run.
struct Guarded {
    std::optional<MediaInputGuard::Checked> checked;
    QString failureText;
    bool stalled = false; // the check didn't answer within the stall limit
};

// The check before a run reads its inputs (opens them, reads their headers and references,
// probes them): on a disk that stops answering it would never end. It runs on a worker nobody
// waits for and is waited for while it makes progress: it may go the stall limit without any,
// as a child may (a probe child's own progress counts as the check's, and a stalled one is
// stopped by its own watch). None when it didn't answer in time; its worker lets go of what it
// opened whenever the disk answers.
template <typename Result>
std::optional<Result> withinStallLimit(std::function<Result()> check)
{
    static unjoined_pool::Pool* const checks = unjoined_pool::make(QStringLiteral("input-check"), 32);
    struct Answer {
        QMutex mutex;
        QWaitCondition given;
        std::optional<Result> result;
    };
    auto answer = std::make_shared<Answer>();
    const auto clock = std::make_shared<std::atomic<qint64>>(stall_limit::steadyNowMs());
    checks->start([answer, clock, check = std::move(check)] {
        stall_limit::watchThread(clock);
        Result result = check();
        stall_limit::watchThread({});
        QMutexLocker lock(&answer->mutex);
        answer->result = std::move(result);
        answer->given.wakeAll();
    });
    const qint64 limit = stall_limit::current().count();
    QMutexLocker lock(&answer->mutex);
    while (!answer->result) {
        const qint64 left = clock->load() + limit - stall_limit::steadyNowMs();
        if (left <= 0)
            break;
        answer->given.wait(&answer->mutex, QDeadlineTimer(left));
    }
    return std::exchange(answer->result, std::nullopt);
}

// The run's stall, as the runners report a child that made no progress.
QString stalledText(const QString& tool)
{
    return stall_limit::stoppedText(tool);
}

std::optional<MediaInputGuard::Checked> pinnedUnbounded(const QString& ffprobe, const QStringList& arguments,
                                                        QString* failureText);

Guarded guardUnbounded(const std::optional<QString>& ffprobe, const QStringList& arguments)
{
    if (!ffprobe)
        return {std::nullopt, MediaInputGuard::noProbeText()};
    QString failureText;
    std::optional<MediaInputGuard::Checked> checked = pinnedUnbounded(*ffprobe, arguments, &failureText);
    if (!checked)
        return {std::nullopt, failureText};
    return {std::move(checked), {}};
}

// guardUnbounded within the stall limit: none when the inputs' disk didn't answer in time.
std::optional<Guarded> guard(const std::optional<QString>& ffprobe, const QStringList& arguments)
{
    return withinStallLimit<Guarded>([ffprobe, arguments] { return guardUnbounded(ffprobe, arguments); });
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

void setFailure(QString* failureText, const QString& source)
{
    if (failureText)
        *failureText = openFailureText(source).value_or(MediaInputGuard::refusedText());
}

// A user's file opened for a tool: a regular file (OpenedFile::openChecked), and not a movie
// whose media are in other files or at other addresses, by the check every reader of a movie
// makes (movie_references), refused in its words; else null, `failureText` (when given) saying
// why. The file a tool then reads is the one checked.
OpenedFilePtr openedInput(const QString& source, QString* failureText)
{
    OpenedFilePtr file = OpenedFile::openChecked(source);
    if (!file) {
        setFailure(failureText, source);
        return nullptr;
    }
    if (media::movie_references::openedPointsOutside(file->descriptor())) {
        if (failureText)
            *failureText = QString::fromUtf8(media::movie_references::kReferenceRefused);
        return nullptr;
    }
    return file;
}

// The demuxer of an opened file: the verdict kept for it, else what ffprobe, reading the very
// same descriptor, names (and is then kept).
std::optional<QString> formatOf(const QString& ffprobe, const OpenedFilePtr& file)
{
    const std::optional<InputVerdicts::Identity> identity = InputVerdicts::identify(file->path());
    if (!identity)
        return std::nullopt;
    if (std::optional<QString> known = InputVerdicts::format(*identity))
        return known;
    const std::optional<QByteArray> output = ToolProcess::captureBlocking(
        ffprobe, MediaInputGuard::probeArguments(file->path()), ToolProcess::ExitRule::requireSuccess, {}, {file});
    std::optional<QString> format = output ? MediaInputGuard::inputFormat(*output) : std::nullopt;
    if (format)
        InputVerdicts::remember(file->path(), *identity, *format);
    return format;
}

// All of a small opened file, read through its descriptor; none past kMaxListBytes.
std::optional<QByteArray> readAll(const OpenedFile& file)
{
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t read = ::pread(file.descriptor(), buffer, sizeof buffer, bytes.size());
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0 || bytes.size() + read > kMaxListBytes)
            return std::nullopt;
        if (read == 0)
            return bytes;
        bytes.append(buffer, read);
    }
}

const QString kListLineStart = QStringLiteral("file '");
const QString kEscapedQuote = QStringLiteral("'\\''");

// The files a join's list names, each a "file '<path>'" line (a quote written '\''); none for
// a list holding anything else, which this program never writes.
std::optional<QStringList> listedFiles(const QByteArray& text)
{
    QStringList files;
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1String("ffconcat version ")))
            continue;
        if (!line.startsWith(kListLineStart) || !line.endsWith(u'\'') || line.size() <= kListLineStart.size())
            return std::nullopt;
        QString path = line.mid(kListLineStart.size(), line.size() - kListLineStart.size() - 1);
        if (QString(path).remove(kEscapedQuote).contains(u'\''))
            return std::nullopt; // a quote that ends the name early: more follows on the line
        path.replace(kEscapedQuote, QStringLiteral("'"));
        files.append(path);
    }
    if (files.isEmpty())
        return std::nullopt;
    return files;
}

// Demuxers whose stated length may not be the sound and picture's: raw streams guess it from
// their bit rate (an MP3 without a Xing header, ADTS AAC), and containers count streams a join
// doesn't play by (a chapter track, a subtitle cue, data) that may run past the media. A movie
// is measured from its own index in-process; the others take one packet pass each.
bool statedLengthMayMislead(const QString& format)
{
    static const QStringList formats{"mp3",       "aac",  "ac3",  "eac3", "dts", "truehd",   "loas",   "amr",
                                     "mpegvideo", "h264", "hevc", "m4v",  "mov", "matroska", "mpegts", "mpeg"};
    return formats.contains(format);
}

// A join's list again, in memory: each file it names is checked as any input is and named by
// its descriptor, and may be read only with the demuxer the probe found for it. The concat
// demuxer starts each part where the one before ends by that part's stated length: a stated
// length too short would lay the parts over each other, one too long leave a gap, so where it
// may mislead, the part's length is measured from its packets and written into the list.
OpenedFilePtr checkedList(const QString& ffprobe, const QString& listPath, OpenedFiles* inputs, QString* failureText)
{
    const OpenedFilePtr list = OpenedFile::openChecked(listPath);
    const std::optional<QByteArray> text = list ? readAll(*list) : std::nullopt;
    const std::optional<QStringList> files = text ? listedFiles(*text) : std::nullopt;
    if (!files) {
        setFailure(failureText, listPath);
        return nullptr;
    }
    QByteArray checked = "ffconcat version 1.0\n";
    for (const QString& path : *files) {
        const OpenedFilePtr file = openedInput(path, failureText);
        if (!file)
            return nullptr;
        const std::optional<QString> format = formatOf(ffprobe, file);
        if (!format) {
            setFailure(failureText, path);
            return nullptr;
        }
        checked += "file '" + QFile::encodeName(file->path()) + "'\noption format_whitelist " + format->toUtf8() + '\n';
        if (statedLengthMayMislead(*format)) {
            const std::optional<OutputCheck::Measured> measured = OutputCheck::measureBlocking(ffprobe, file->path());
            if (measured && measured->seconds > 0)
                checked += "duration " + QByteArray::number(measured->seconds, 'f', 6) + '\n';
        }
        inputs->append(file);
    }
    OpenedFilePtr inMemory = OpenedFile::inMemory(checked);
    if (!inMemory && failureText)
        *failureText = MediaInputGuard::refusedText();
    return inMemory;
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

std::optional<QString> MediaInputGuard::formatBlocking(const QString& ffprobe, const QString& source)
{
    // Opened without blocking first, and probed through that descriptor: ffprobe would wait
    // for a FIFO's writer, and the name may point elsewhere by the time it opens it.
    std::optional<std::optional<QString>> answered = withinStallLimit<std::optional<QString>>([ffprobe, source] {
        const OpenedFilePtr file = openedInput(source, nullptr);
        return file ? formatOf(ffprobe, file) : std::nullopt;
    });
    return answered ? *answered : std::nullopt;
}

namespace {

std::optional<MediaInputGuard::Checked> pinnedUnbounded(const QString& ffprobe, const QStringList& arguments,
                                                        QString* failureText)
{
    MediaInputGuard::Checked checked;
    std::optional<QString> givenFormat; // by the caller, among the options of the coming input
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == kFormatOption && i + 1 < arguments.size()) {
            givenFormat = arguments.at(i + 1);
        } else if (argument == kInputOption && i + 1 < arguments.size()) {
            const QString& source = arguments.at(i + 1);
            checked.arguments << argument;
            ++i;
            if (givenFormat && kSourceFormats.contains(*givenFormat)) {
                checked.arguments << source;
            } else if (givenFormat == kConcatFormat) {
                const OpenedFilePtr list = checkedList(ffprobe, source, &checked.inputs, failureText);
                if (!list)
                    return std::nullopt;
                checked.inputs.append(list);
                checked.arguments << list->path();
            } else {
                const OpenedFilePtr file = openedInput(source, failureText);
                if (!file)
                    return std::nullopt;
                const std::optional<QString> format = givenFormat ? givenFormat : formatOf(ffprobe, file);
                if (!format) {
                    setFailure(failureText, source);
                    return std::nullopt;
                }
                if (!givenFormat) {
                    checked.arguments.insert(checked.arguments.size() - 1, kFormatOption);
                    checked.arguments.insert(checked.arguments.size() - 1, *format);
                }
                checked.inputs.append(file);
                checked.arguments << file->path();
            }
            givenFormat.reset();
            continue;
        }
        checked.arguments << argument;
    }
    return checked;
}

std::optional<MediaInputGuard::Checked> localProbeUnbounded(const QStringList& arguments)
{
    const OpenedFilePtr file = arguments.isEmpty() ? nullptr : openedInput(arguments.last(), nullptr);
    if (!file)
        return std::nullopt;
    MediaInputGuard::Checked checked{arguments, {file}};
    checked.arguments.last() = file->path();
    const QStringList options = MediaInputGuard::localInputOptions();
    for (const QString& option : options)
        checked.arguments.insert(checked.arguments.size() - 1, option);
    return checked;
}

} // namespace

std::optional<MediaInputGuard::Checked> MediaInputGuard::pinnedBlocking(const QString& ffprobe,
                                                                        const QStringList& arguments,
                                                                        QString* failureText)
{
    std::optional<Guarded> checked = guard(ffprobe, arguments);
    if (failureText && !(checked && checked->checked))
        *failureText = checked ? checked->failureText : stalledText(QStringLiteral("ffmpeg"));
    return checked ? std::move(checked->checked) : std::nullopt;
}

std::optional<MediaInputGuard::Checked> MediaInputGuard::localProbe(const QStringList& arguments)
{
    std::optional<std::optional<Checked>> answered =
        withinStallLimit<std::optional<Checked>>([arguments] { return localProbeUnbounded(arguments); });
    return answered ? std::move(*answered) : std::nullopt;
}

void MediaInputGuard::runFFmpeg(const QString& ffmpeg, const QStringList& arguments, double sourceDurationSeconds,
                                FFmpegRunner::Progress progress, FFmpegRunner::Completion done,
                                const CancellationPtr& cancellation, QObject* context,
                                const std::optional<QString>& ffprobe)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    // Handed over in a box the answer empties: the run then holds the only references to the
    // checked files, and lets go of them as soon as ffmpeg has its own.
    QtConcurrent::run(&ToolProcess::pool(ToolPriority::userInitiated),
                      [arguments, ffprobe, ffmpeg] {
                          std::optional<Guarded> checked = guard(ffprobe ? ffprobe : locateFfprobe(), arguments);
                          if (!checked)
                              return std::make_shared<Guarded>(Guarded{std::nullopt, stalledText(ffmpeg), true});
                          return std::make_shared<Guarded>(std::move(*checked));
                      })
        .then(receiver, [=, progress = std::move(progress), done = std::move(done)](const std::shared_ptr<Guarded>& guarded) {
            if (!guarded->checked) {
                // As FFmpegRunner delivers a run's outcome: a cancel wins.
                const bool cancelled = cancellation && cancellation->isCancelled();
                if (!done)
                    return;
                FFmpegRunner::Outcome outcome{
                    cancelled ? FFmpegRunner::Outcome::Status::Cancelled : FFmpegRunner::Outcome::Status::Failed,
                    cancelled ? FFmpegRunner::cancelledText() : guarded->failureText};
                outcome.stalled = !cancelled && guarded->stalled;
                done(outcome);
                return;
            }
            FFmpegRunner::run(ffmpeg, guarded->checked->arguments, sourceDurationSeconds, progress, done, cancellation,
                              context, std::exchange(guarded->checked->inputs, {}));
        });
}

ToolProcess::RunResult MediaInputGuard::runBlocking(const QString& ffmpeg, const QStringList& arguments,
                                                    const ToolJobBounds& bounds)
{
    std::optional<Guarded> checked = guard(locateFfprobe(), arguments);
    if (!checked)
        return ToolProcess::RunResult{false, stalledText(ffmpeg), ToolProcess::Stop::stalled};
    Guarded& guarded = *checked;
    if (!guarded.checked)
        return ToolProcess::RunResult{false, guarded.failureText};
    // The run holds the only references, and lets go of them once ffmpeg has its own.
    return ToolProcess::runBlocking(ffmpeg, guarded.checked->arguments, bounds, std::move(guarded.checked->inputs));
}

QFuture<ToolProcess::RunResult> MediaInputGuard::run(const QString& ffmpeg, const QStringList& arguments,
                                                     const ToolJobBounds& bounds)
{
    return QtConcurrent::run(&ToolProcess::pool(ToolPriority::userInitiated),
                             [ffmpeg, arguments, bounds] { return runBlocking(ffmpeg, arguments, bounds); });
}

std::optional<QByteArray> MediaInputGuard::captureBlocking(const QString& ffprobe, const QStringList& arguments,
                                                           ToolProcess::ExitRule rule, const ToolJobBounds& bounds)
{
    // A refusal and an input whose disk didn't answer within the stall limit give nothing alike.
    std::optional<std::optional<Checked>> answered =
        withinStallLimit<std::optional<Checked>>([arguments] { return localProbeUnbounded(arguments); });
    if (!answered || !*answered)
        return std::nullopt;
    Checked& checked = **answered;
    return ToolProcess::captureBlocking(ffprobe, checked.arguments, rule, bounds, std::move(checked.inputs));
}

QFuture<std::optional<QByteArray>> MediaInputGuard::capture(const QString& ffprobe, const QStringList& arguments,
                                                            ToolPriority priority, ToolProcess::ExitRule rule,
                                                            const ToolJobBounds& bounds)
{
    return QtConcurrent::run(&ToolProcess::pool(priority), [ffprobe, arguments, rule, bounds] {
        return captureBlocking(ffprobe, arguments, rule, bounds);
    });
}

} // namespace varnel
