// What checking a movie before GStreamer reads it costs (opened as a regular file, its boxes
// walked for references elsewhere): on an hour-long mp4 with its movie box at the end, and the
// same with it at the front, against what the road it guards does next, the media facts of
// the same file (GStreamer's discoverer), and against opening the file alone.
#include "platform/RegularFile.h"
#include "platform/media/LocalMediaInput.h"
#include "platform/media/MediaFacts.h"
#include "support/BenchLine.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace varnel;

namespace {

constexpr int kOpens = 2000;

bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// An hour of a small picture and sound: a movie box with tens of thousands of samples.
bool makeHourMovies(const QDir& dir, QString& atEnd, QString& atFront)
{
    const QString minute = dir.filePath("minute.mp4");
    atEnd = dir.filePath("hour.mp4");
    atFront = dir.filePath("hour-faststart.mp4");
    return ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=60", "-f", "lavfi", "-i", "sine=duration=60",
                   "-c:v", "mpeg4", "-g", "250", "-c:a", "aac", "-shortest", minute})
        && ffmpeg({"-stream_loop", "59", "-i", minute, "-c", "copy", atEnd})
        && ffmpeg({"-i", atEnd, "-c", "copy", "-movflags", "+faststart", atFront});
}

// Microseconds per call, the best of three rounds of kOpens calls.
double microsecondsPerOpen(const std::function<bool()>& open)
{
    bool allOpened = true;
    const double seconds = bench::bestSeconds([&] {
        for (int i = 0; i < kOpens; ++i)
            allOpened = open() && allOpened;
    });
    if (!allOpened)
        std::fprintf(stderr, "a file didn't open\n");
    return seconds * 1e6 / kOpens;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    QString atEnd;
    QString atFront;
    if (!dir.isValid() || !makeHourMovies(QDir(dir.path()), atEnd, atFront))
        return 1;
    for (const auto& [name, path] : {std::pair{"end", atEnd}, std::pair{"front", atFront}}) {
        const double checked = microsecondsPerOpen([&] { return media::local_input::CheckedFile(path).isReadable(); });
        const double opened = microsecondsPerOpen([&] { return RegularFile(path).isOpen(); });
        double discovered = 0;
        const double discoverSeconds = bench::bestSeconds([&] { discovered = media::MediaFacts::discover(path).durationSeconds; });
        if (discovered < 3500) {
            std::fprintf(stderr, "the facts of %s say %.0f s, not an hour\n", qPrintable(path), discovered);
            return 1;
        }
        bench::report(QStringLiteral("movie_check_vs_media_facts_moov_at_%1").arg(QLatin1String(name)), checked,
                      discoverSeconds * 1e6, "us");
        bench::report(QStringLiteral("movie_check_vs_plain_open_moov_at_%1").arg(QLatin1String(name)), checked, opened, "us");
    }
    return 0;
}
