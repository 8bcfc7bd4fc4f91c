// The media tools' own costs against the plain tools:
// - a conversion through FFmpegRunner (progress pipe parsed as it arrives, error tail kept)
//   against the same ffmpeg command run bare;
// - the key-frame list of a long video's packet list (200,000 packets, about two hours at
//   25 frames a second) against awk and sort over the same text;
// - tag_write: TagEditor::write of a 30-minute 32 kb/s MP3 (a new title, the file rewritten,
//   read back whole and renamed into place), again on the file it wrote before, against the
//   editor's ffmpeg command run bare and the rename;
// - decode_into_cache: FFmpegDecoder::decode of a 5-minute MP3 into the decode cache (read
//   back whole), the cached copy removed between runs, against the decoder's ffmpeg command
//   run bare.
#include "mediatools/FFmpegDecoder.h"
#include "mediatools/FFmpegRunner.h"
#include "mediatools/TagEditor.h"
#include "mediatools/KeyframeReader.h"
#include "support/BenchLine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace varnel;

namespace {

const QStringList kConversion{"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                              "testsrc=size=320x240:rate=25:duration=10", "-c:v", "mpeg4", "-q:v", "5"};

bool runBare(const QString& output)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("/usr/bin/ffmpeg"), kConversion + QStringList{output});
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

bool runThroughRunner(const QString& output, int* reports)
{
    QEventLoop loop;
    bool succeeded = false;
    FFmpegRunner::run(
        QStringLiteral("/usr/bin/ffmpeg"), kConversion + QStringList{output}, 10.0, [reports](double) { ++*reports; },
        [&](const FFmpegRunner::Outcome& outcome) {
            succeeded = outcome.succeeded();
            loop.quit();
        });
    loop.exec();
    return succeeded;
}

bool runTool(const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("/usr/bin/ffmpeg"), arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

// The tag write against the same ffmpeg command and rename; false when one failed.
bool benchTagWrite(const QTemporaryDir& dir)
{
    const QString song = dir.filePath("book.mp3");
    const QString bare = dir.filePath("bare.mp3");
    if (!runTool({"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1800",
                  "-c:a", "libmp3lame", "-b:a", "32k", song})
        || !QFile::copy(song, bare))
        return false;
    int title = 0;
    bool ok = true;
    const double anchor = bench::bestSeconds([&] {
        TagEditor::TagChanges changes;
        changes.title = QString::number(++title);
        const QString temporary = TagEditor::temporaryPath(bare);
        ok &= runTool(TagEditor::arguments(bare, changes, temporary)) && QFile::remove(bare) && QFile::rename(temporary, bare);
    });
    const double ours = bench::bestSeconds([&] {
        TagEditor::TagChanges changes;
        changes.title = QString::number(++title);
        QEventLoop loop;
        TagEditor::write(song, changes, [&](const std::optional<TagEditor::TagError>& error) {
            ok &= !error.has_value();
            loop.quit();
        });
        loop.exec();
    });
    bench::report("tag_write", ours, anchor, "s");
    return ok;
}

// The decode into the cache against the decoder's ffmpeg command; false when one failed.
bool benchDecode(const QTemporaryDir& dir)
{
    const QString song = dir.filePath("song.mp3");
    const QString bare = dir.filePath("bare.caf");
    if (!runTool({"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=300",
                  "-c:a", "libmp3lame", "-b:a", "128k", song}))
        return false;
    bool ok = true;
    const double anchor = bench::bestSeconds([&] {
        ok &= runTool(FFmpegDecoder::decodeArguments(song, bare));
        QFile::remove(bare);
    });
    const double ours = bench::bestSeconds([&] {
        QEventLoop loop;
        FFmpegDecoder::decode(song, [&](const std::optional<QString>& path, const std::optional<FFmpegDecoder::DecodeError>&) {
            ok &= path.has_value();
            if (path)
                QFile::remove(*path);
            loop.quit();
        });
        loop.exec();
    });
    bench::report("decode_into_cache", ours, anchor, "s");
    return ok;
}

QString packetList(int packets)
{
    QString text;
    text.reserve(packets * 16);
    for (int i = 0; i < packets; ++i) {
        text += QString::number(i * 0.04, 'f', 6);
        text += (i % 50 == 0) ? QStringLiteral(",K__\n") : QStringLiteral(",___\n");
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;

    int reports = 0;
    bool ok = true;
    const double runnerSeconds = bench::bestSeconds([&] { ok &= runThroughRunner(dir.filePath("runner.avi"), &reports); });
    const double bareSeconds = bench::bestSeconds([&] { ok &= runBare(dir.filePath("bare.avi")); });
    if (!ok || reports == 0) {
        std::fprintf(stderr, "the conversion failed or reported no progress\n");
        return 1;
    }
    bench::report("ffmpeg_runner_conversion_10s", runnerSeconds, bareSeconds, "s");
    if (!benchTagWrite(dir) || !benchDecode(dir)) {
        std::fprintf(stderr, "a tag write or a decode failed\n");
        return 1;
    }

    const QString text = packetList(200'000);
    const QString listPath = dir.filePath("packets.csv");
    {
        QFile file(listPath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(text.toUtf8());
    }
    qsizetype ours = 0;
    const double parseSeconds = bench::bestSeconds([&] { ours = KeyframeReader::parse(text).size(); });
    qsizetype anchor = 0;
    const double awkSeconds = bench::bestSeconds([&] {
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("awk -F, '$2 ~ /^K/ {print $1}' \"$0\" | sort -n"), listPath});
        shell.waitForFinished(-1);
        anchor = shell.readAllStandardOutput().count('\n');
    });
    if (ours != anchor) {
        std::fprintf(stderr, "key frames differ: %lld vs %lld\n", static_cast<long long>(ours), static_cast<long long>(anchor));
        return 1;
    }
    bench::report("keyframe_parse_200k_packets", parseSeconds, awkSeconds, "s");
    return 0;
}
