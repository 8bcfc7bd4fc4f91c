// The end of a song at 100,000 tracks: the main thread's time for one LibraryModel::recordPlay
// (the held row counted and the write queued; the commit runs on the database's own thread)
// against one frame of 16 ms.
#include "LibraryBench.h"

#include "library/LibraryModel.h"
#include "platform/UserDefaults.h"
#include "support/BenchLine.h"

#include <cstdio>
#include <memory>

namespace varnel::bench_library {
namespace {

constexpr double kFrameSeconds = 0.016;
constexpr int kRepeats = 7;

} // namespace

bool runRecordPlayBench(const QString& databasePath, const QString& defaultsPath)
{
    UserDefaults defaults(defaultsPath);
    auto library = std::make_unique<LibraryModel>(databasePath, defaults);
    if (library->tracks().isEmpty()) {
        std::fprintf(stderr, "the library is empty\n");
        return false;
    }
    // A track in the middle of the list, as good as any.
    const Track track = library->tracks().at(library->tracks().size() / 2);
    const double playSeconds = bench::bestSeconds([&] { library->recordPlay(track); }, kRepeats);
    const bool heldCounted = library->track(track.id)->playCount == kRepeats;
    library.reset(); // the queued writes land before the file closes
    if (!heldCounted || LibraryModel(databasePath, defaults).track(track.id)->playCount != kRepeats) {
        std::fprintf(stderr, "play counts are wrong\n");
        return false;
    }
    bench::report(QStringLiteral("library_record_play_100k"), playSeconds, kFrameSeconds, QStringLiteral("s"));
    return true;
}

} // namespace varnel::bench_library
