// 10,000 new native-tier files scanned through LibraryModel, against the anchor: the same
// directory walk followed by a bare TagLib loop reading the same tags. A few files are
// encoded with ffmpeg once, then copied and re-tagged with TagLib into a folder tree under
// /tmp, which is deleted afterwards. Also reports ffprobe's cost per file on 100 files.
#include "LibraryBench.h"

#include "library/LibraryModel.h"
#include "library/MediaFiles.h"
#include "mediatools/TagReader.h"
#include "platform/UserDefaults.h"
#include "support/BenchLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>

namespace varnel::bench_library {
namespace {

// These three multiply to the 10,000 files that runScanBench expects from both sides. Changing one
// moves that check with it, but the reported name library_scan_10k_native stays as it is.
constexpr int kArtists = 100;
constexpr int kAlbumsPerArtist = 10;
constexpr int kTracksPerAlbum = 10; // 10,000 files
// Each seed has its own pitch and length: seed 0 is 220 Hz for 1 second, seed 3 is 880 Hz for 4
// seconds.
constexpr int kSeeds = 4;
constexpr int kFfprobeSample = 100;

bool makeFiles(const QString& root)
{
    QStringList seeds;
    for (int i = 0; i < kSeeds; ++i) {
        const QString seed = root + QStringLiteral("/seed%1.mp3").arg(i);
        // execute blocks until ffmpeg ends and gives a negative number when it can't start or
        // crashes, so the one test for zero also covers a machine without ffmpeg.
        const int status = QProcess::execute(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=%1:sample_rate=22050:duration=%2").arg(220 * (i + 1)).arg(1 + i),
             QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-b:a"), QStringLiteral("32k"), seed});
        if (status != 0)
            return false;
        seeds << seed;
    }
    // n runs on across albums and artists, so titles stay unique while the seeds take turns. File
    // 12 is artist 0, album 1, track 2: it is named "03 Song.mp3", copied from seed 0 (12 % 4) and
    // titled "Song 12".
    int n = 0;
    for (int artist = 0; artist < kArtists; ++artist) {
        for (int album = 0; album < kAlbumsPerArtist; ++album) {
            // The seeds lie directly in root, outside music, so a scan of the music folder doesn't
            // count them.
            const QString folder = root + QStringLiteral("/music/Artist %1/Album %2").arg(artist).arg(album);
            QDir().mkpath(folder);
            for (int track = 0; track < kTracksPerAlbum; ++track, ++n) {
                const QString path = folder + QStringLiteral("/%1 Song.mp3").arg(track + 1, 2, 10, QLatin1Char('0'));
                if (!QFile::copy(seeds[n % kSeeds], path))
                    return false;
                TagLib::FileRef file(QFile::encodeName(path).constData());
                // Null means TagLib couldn't open the copy or doesn't know its type; tag() mustn't
                // be used then.
                if (file.isNull())
                    return false;
                // toStdString gives UTF-8 bytes, and TagLib has to be told so, since it takes a
                // plain byte string as Latin-1 by default.
                file.tag()->setTitle(TagLib::String(QStringLiteral("Song %1").arg(n).toStdString(), TagLib::String::UTF8));
                file.tag()->setArtist(TagLib::String(QStringLiteral("Artist %1").arg(artist).toStdString(), TagLib::String::UTF8));
                file.tag()->setAlbum(TagLib::String(QStringLiteral("Album %1").arg(album).toStdString(), TagLib::String::UTF8));
                file.tag()->setGenre("Bench");
                // The setters change only the tag in memory; save writes it into the file.
                if (!file.save())
                    return false;
            }
        }
    }
    return true;
}

// The anchor: the walk, then one TagLib read of the same tags per file, one after another.
qsizetype anchorScan(const QString& folder)
{
    const QStringList files = collectMediaFiles({folder});
    qsizetype tagged = 0;
    for (const QString& path : files) {
        // The second argument asks for the audio properties too, so the length is read along with
        // the tags.
        TagLib::FileRef file(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
        if (file.isNull())
            continue;
        const TagLib::Tag* tag = file.tag();
        const bool hasTags = !tag->title().isEmpty() || !tag->artist().isEmpty() || !tag->album().isEmpty()
            || !tag->genre().isEmpty();
        // A file counts only when it gave both a tag and a length, so the total reaches 10,000
        // only if each file was really read.
        if (hasTags && file.audioProperties() && file.audioProperties()->lengthInMilliseconds() >= 0)
            ++tagged;
    }
    return tagged;
}

// Scans the music folder with a new model and returns how many tracks it then holds. Each round
// has its own folder for the database and the defaults, so the files are new to the library every
// time. Opening the model and tearing it down fall within the caller's timing.
qsizetype modelScan(const QString& workFolder, const QString& musicFolder, int round)
{
    const QString base = workFolder + QStringLiteral("/round%1").arg(round);
    UserDefaults defaults(base + QStringLiteral("/defaults.json"));
    // The folder to scan reaches the model through the defaults, so it is set before the model
    // exists.
    defaults.setStringList(QStringLiteral("varnelWatchedFolders"), {musicFolder});
    LibraryModel model(base + QStringLiteral("/library.sqlite"), defaults);
    // This is the same reader that the ffprobe sample in runScanBench times on its own.
    model.setTagProbe([](const QString& path) { return TagReader::readBlocking(path); });
    // The wait keeps this thread's event loop running, so work posted to it during the scan can be
    // done. processEvents returns at once when nothing is pending, so the loop polls until the
    // future finishes.
    auto done = model.rescan();
    while (!done.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return model.tracks().size();
}

} // namespace

bool runScanBench()
{
    QTemporaryDir work(QStringLiteral("/tmp/varnel-scan-bench-XXXXXX"));
    if (!work.isValid() || !makeFiles(work.path())) {
        std::fprintf(stderr, "couldn't generate the scan files\n");
        return false;
    }
    const QString music = work.path() + QStringLiteral("/music");

    anchorScan(music); // warm the page cache for both sides
    qsizetype anchorCount = 0;
    // The count is kept outside the lambda, so the last run's result can be checked after the
    // timing.
    const double anchorSeconds = bench::bestSeconds([&] { anchorCount = anchorScan(music); }, 2);
    qsizetype ourCount = 0;
    int round = 0;
    const double ourSeconds = bench::bestSeconds([&] { ourCount = modelScan(work.path(), music, round++); }, 2);
    const qsizetype expected = qsizetype(kArtists) * kAlbumsPerArtist * kTracksPerAlbum;
    // Both sides must have found every file before a time is reported; a scan that skipped files
    // would otherwise look fast.
    if (anchorCount != expected || ourCount != expected) {
        std::fprintf(stderr, "scan counts differ: anchor %lld, ours %lld, expected %lld\n", qlonglong(anchorCount),
                     qlonglong(ourCount), qlonglong(expected));
        return false;
    }
    bench::report(QStringLiteral("library_scan_10k_native"), ourSeconds, anchorSeconds, QStringLiteral("s"));

    // ffprobe per file, on a sample only (about 0.15 s a file).
    const QStringList sample = collectMediaFiles({music}).mid(0, kFfprobeSample);
    // One run only, since each file costs so much more here than in the TagLib loop below.
    const double ffprobeSeconds = bench::bestSeconds(
        [&] {
            for (const QString& path : sample)
                TagReader::readBlocking(path);
        },
        1);
    const double taglibSeconds = bench::bestSeconds(
        [&] {
            for (const QString& path : sample)
                TagLib::FileRef file(QFile::encodeName(path).constData(), true, TagLib::AudioProperties::Average);
        },
        1);
    // Both totals are divided by the sample's real size, which gives seconds for one file.
    bench::report(QStringLiteral("library_ffprobe_per_file"), ffprobeSeconds / double(sample.size()),
                  taglibSeconds / double(sample.size()), QStringLiteral("s/file"));
    return true;
}

} // namespace varnel::bench_library
