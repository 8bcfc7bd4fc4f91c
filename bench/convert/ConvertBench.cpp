// The conversion queue against the same ffmpeg and ffprobe runs as bare commands:
// - convert_trim_lossless: ConvertModel::trim (10–50 s of a 60 s 1080p clip) from the call to
//   `done`, against the builder's argument list run as one command;
// - convert_trim_lossless_after_probe: the same trim of a copy of the clip no run has seen
//   yet, right after the caller's tag read of it (TagReader), against that ffprobe run and the
//   bare command: the input guard's check of the file costs no second probe;
// - convert_join_copy: ConvertModel::join of eight 10 s 720p clips to `done`, against the same
//   tool runs in a row (per part a stream probe and a tag read, the concat copy, the length
//   probe of the output); a further line sets the join against the bare concat alone.
#include "convert/ConvertModel.h"
#include "convert/JoinPlan.h"
#include "convert/SplitPlan.h"
#include "mediatools/StreamProbe.h"
#include "mediatools/TagReader.h"
#include "mediatools/ToolProvisioning.h"
#include "platform/AtomicFile.h"
#include "support/BenchLine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace varnel;

namespace {

bool run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(tool, arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

bool makeClip(const QString& path, const QString& size, int seconds)
{
    return run(QStringLiteral("ffmpeg"),
               {"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                QStringLiteral("testsrc2=size=%1:rate=30:duration=%2").arg(size).arg(seconds), "-f", "lavfi", "-i",
                QStringLiteral("sine=duration=%1").arg(seconds), "-c:v", "libx264", "-preset", "veryfast", "-g", "60",
                "-pix_fmt", "yuv420p", "-c:a", "aac", path});
}

void waitUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

// Runs one enqueue on a fresh queue and waits until its last job is done.
void throughQueue(const std::function<void(ConvertModel&)>& enqueue, int jobs)
{
    ConvertModel model;
    enqueue(model);
    waitUntil([&] {
        return model.jobs().size() == jobs && !model.isRunning() &&
               std::all_of(model.jobs().begin(), model.jobs().end(),
                           [](const ConvertJob& job) { return job.state.is(ConvertJob::State::Kind::Done); });
    });
    for (const ConvertJob& job : model.jobs())
        QFile::remove(job.output);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    const QString long1080 = folder.filePath(QStringLiteral("long.mp4"));
    QStringList parts;
    bool made = makeClip(long1080, QStringLiteral("1920x1080"), 60);
    for (int i = 1; i <= 8 && made; ++i) {
        parts.append(folder.filePath(QStringLiteral("part %1.mp4").arg(i)));
        made = makeClip(parts.last(), QStringLiteral("1280x720"), 10);
    }
    if (!made) {
        std::fprintf(stderr, "couldn't make the clips\n");
        return 1;
    }
    ToolProvisioning::usableURL(QStringLiteral("ffmpeg")); // the tool lookup is warm for both sides
    ToolProvisioning::usableURL(QStringLiteral("ffprobe"));

    const QString trimmed = folder.filePath(QStringLiteral("bare trim.mp4"));
    const double trimAnchor = bench::bestSeconds([&] {
        run(ffmpeg, SplitPlan::spanArguments(long1080, 10, 50, SplitPlan::Mode::Lossless, trimmed));
        QFile::remove(trimmed);
    });
    const double trimOurs = bench::bestSeconds([&] { throughQueue([&](ConvertModel& m) { m.trim(long1080, true, 10, 50); }, 1); });
    bench::report(QStringLiteral("convert_trim_lossless"), trimOurs, trimAnchor, QStringLiteral("s"));

    // Each of our runs reads a copy of its own, so no verdict on the file is kept from before.
    QStringList unseen;
    for (int i = 1; i <= 3 && made; ++i) {
        unseen.append(folder.filePath(QStringLiteral("unseen %1.mp4").arg(i)));
        made = QFile::copy(long1080, unseen.last());
    }
    if (!made) {
        std::fprintf(stderr, "couldn't copy the clip\n");
        return 1;
    }
    const double probedTrimAnchor = bench::bestSeconds([&] {
        run(ffprobe, TagReader::arguments(long1080));
        run(ffmpeg, SplitPlan::spanArguments(long1080, 10, 50, SplitPlan::Mode::Lossless, trimmed));
        QFile::remove(trimmed);
    });
    const double probedTrimOurs = bench::bestSeconds([&] {
        const QString source = unseen.takeFirst();
        TagReader::readBlocking(source);
        throughQueue([&](ConvertModel& m) { m.trim(source, true, 10, 50); }, 1);
    });
    bench::report(QStringLiteral("convert_trim_lossless_after_probe"), probedTrimOurs, probedTrimAnchor,
                  QStringLiteral("s"));

    const QString list = folder.filePath(QStringLiteral("bare list.txt"));
    AtomicFile::write(list, JoinPlan::concatListText(parts).toUtf8());
    const QString joined = folder.filePath(QStringLiteral("bare joined.mp4"));
    const QStringList concat = JoinPlan::copyArguments(list, joined, VideoStreamAction::copy(), AudioStreamAction::Copy,
                                                       std::nullopt);
    const double concatAlone = bench::bestSeconds([&] {
        run(ffmpeg, concat);
        QFile::remove(joined);
    });
    const double joinAnchor = bench::bestSeconds([&] {
        for (const QString& part : parts)
            run(ffprobe, StreamProbe::arguments(part)); // the language probe
        for (const QString& part : parts) {
            run(ffprobe, StreamProbe::arguments(part));
            run(ffprobe, TagReader::arguments(part));
        }
        run(ffmpeg, concat);
        run(ffprobe, TagReader::arguments(joined));
        QFile::remove(joined);
    });
    const double joinOurs = bench::bestSeconds([&] { throughQueue([&](ConvertModel& m) { m.join(parts, true); }, 1); });
    bench::report(QStringLiteral("convert_join_copy"), joinOurs, joinAnchor, QStringLiteral("s"));
    bench::report(QStringLiteral("convert_join_copy_vs_concat_alone"), joinOurs, concatAlone, QStringLiteral("s"));
    return 0;
}
