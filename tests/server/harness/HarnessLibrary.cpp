/*
 * Builds a media folder on disk and answers the server's questions about it from memory. make()
 * creates the files with ffmpeg or plain writes and returns a library only when every step
 * succeeded. sources() then wraps that library in callbacks which read its members at each call,
 * so a position stored through setResume is what resumePosition returns next. The callbacks hold
 * `this`: the library must outlive them and stay at the same address once sources() has been
 * called.
 */
#include "HarnessLibrary.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace varnel::harness {

namespace {

// Kept a whole number of MiB because writeRandomFile writes whole 1 MiB pieces: this makes exactly
// 200 of them, 209,715,200 bytes.
constexpr qint64 kBigFileBytes = 200LL * 1024 * 1024;
constexpr int kListTracks = 10;

// Blocks for up to five minutes. The output path must be the last argument, because the error
// message takes the file's name from there.
bool ffmpeg(const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setProgram(QStringLiteral("ffmpeg"));
    // -y overwrites without asking and -nostdin stops ffmpeg reading the terminal, so a run can't
    // stall on a question.
    process.setArguments(QStringList{"-y", "-nostdin", "-loglevel", "error"} + arguments);
    // ffmpeg's own explanation goes straight to the harness's stderr; `error` names only the file
    // that was being made.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    // The exit code means something only after a normal exit. A program that never started fails
    // at waitForFinished.
    if (process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *error = QStringLiteral("ffmpeg failed making ") + arguments.last();
    return false;
}

// Rounds up to whole pieces: a `size` of 1.5 MiB would give a 2 MiB file.
bool writeRandomFile(const QString& path, qint64 size, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("can't write ") + path;
        return false;
    }
    // Left uninitialised because fillRange overwrites all of it: 1,048,576 bytes are 262,144 words
    // of 4. A piece size that isn't a multiple of 4 would leave its tail unset.
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += piece.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(piece.data()), piece.size() / 4);
        if (file.write(piece) != piece.size()) {
            *error = QStringLiteral("can't write ") + path;
            return false;
        }
    }
    return true;
}

bool touch(const QString& path, QString* error)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    *error = QStringLiteral("can't write ") + path;
    return false;
}

} // namespace

std::optional<HarnessLibrary> HarnessLibrary::make(const QString& folder, Kind kind, QString* error)
{
    HarnessLibrary library;
    library.m_root = QDir(folder).absoluteFilePath(QStringLiteral("media"));
    const QString root = library.m_root;
    if (!QDir().mkpath(root)) {
        *error = QStringLiteral("can't make ") + root;
        return std::nullopt;
    }
    if (kind == Kind::Bench) {
        if (!writeRandomFile(root + QStringLiteral("/big.mp4"), kBigFileBytes, error) || !QDir().mkpath(root + "/list"))
            return std::nullopt;
        // Zero padding gives "Track 01.mp3" to "Track 10.mp3", so a plain sort by name is also the
        // order by number.
        for (int n = 1; n <= kListTracks; ++n)
            if (!touch(root + QStringLiteral("/list/Track %1.mp3").arg(n, 2, 10, QLatin1Char('0')), error))
                return std::nullopt;
        return library;
    }

    // The desktop's Files order puts "Folder 2" before "Folder 10"; a plain sort would not.
    for (const char* name : {"Folder 10", "Folder 2", "Folder 9"})
        if (!QDir().mkpath(root + u'/' + QLatin1String(name)))
            return std::nullopt;
    const QString clip = root + QStringLiteral("/Clip.mp4");
    const QString mp3 = root + QStringLiteral("/Long Talk.mp3");
    // The || chain stops at the first failure, so `error` names that file. yuv420p is asked for
    // because browsers commonly can't play the 4:4:4 H.264 that an RGB test picture would
    // otherwise become.
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                 "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                 "-c:a", "aac", "-shortest", "-movflags", "+faststart", clip},
                error)
        || !ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                    "sine=frequency=330:duration=3", "-c:v", "mpeg4", "-c:a", "libvorbis", "-shortest",
                    root + QStringLiteral("/Film.mkv")},
                   error)
        || !ffmpeg({"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=22050:duration=601", "-ac", "1", "-b:a", "32k",
                    mp3},
                   error))
        return std::nullopt;
    // QFile::copy refuses to overwrite, so the target must not exist yet. The name holds
    // characters that HTML would read as markup if it were shown unescaped.
    if (!QFile::copy(clip, root + QStringLiteral("/<b>&x.mp4"))) {
        *error = QStringLiteral("can't copy ") + clip;
        return std::nullopt;
    }
    // 601 s lies just over the 600 s that setResume asks for. The other files get no entry, so
    // `track` returns none for them.
    library.m_tracks.insert(mp3, {QStringLiteral("Long Talk"), 601});
    library.m_history.append(MediaServerSources::HistoryItem{mp3, false, 0});
    return library;
}

MediaServerSources HarnessLibrary::sources()
{
    MediaServerSources sources;
    sources.servedRoots = [this] { return QStringList{m_root}; };
    sources.excludedRoots = [] { return QStringList(); };
    sources.secureModeActive = [] { return false; };
    sources.track = [this](const QString& path) -> std::optional<MediaServerSources::TrackInfo> {
        const auto found = m_tracks.constFind(path);
        return found == m_tracks.cend() ? std::nullopt : std::optional(*found);
    };
    sources.convertedCopy = [](const QString&) { return std::optional<QString>(); };
    sources.history = [this] { return m_history; };
    sources.resumePosition = [this](const QString& path) -> std::optional<double> {
        const auto found = m_positions.constFind(path);
        return found == m_positions.cend() ? std::nullopt : std::optional(*found);
    };
    // The bookmarks' rule: only long tracks keep a position.
    sources.setResume = [this](const QString& path, double position, double duration) {
        // 600 s itself counts as long. A 3 s clip is dropped here without an error, and a position
        // stored earlier stays as it was.
        if (duration >= 600)
            m_positions.insert(path, position);
    };
    sources.stations = [] { return QList<MediaServerSources::Station>(); };
    const auto tool = [](const QString& name) {
        // `name` is captured by value because the inner lambda outlives this call. PATH is
        // searched anew at each call.
        return [name]() -> std::optional<QString> {
            const QString found = QStandardPaths::findExecutable(name);
            return found.isEmpty() ? std::nullopt : std::optional(found);
        };
    };
    sources.locateFfmpeg = tool(QStringLiteral("ffmpeg"));
    sources.locateFfprobe = tool(QStringLiteral("ffprobe"));
    return sources;
}

} // namespace varnel::harness
