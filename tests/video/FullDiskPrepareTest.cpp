// Preparing a video that replaces its original, on a disk that fills while ffmpeg writes the
// copy. ffmpeg 5.1 may exit with status 0 and leave the copy cut; the original must stay where
// it was, byte for byte, and the job must fail with "No space left on device".
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/VideoPreparer.h"
#include "video/PrepareQueue.h"

#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using State = PrepareQueue::JobState;

TEST(FullDiskPrepare, ACutCopyNeverReplacesItsOriginal)
{
    test::TempDir made;
    const QString source = made.file(QStringLiteral("Film.mkv"));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=25:duration=2", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                                 "-shortest", source}));
    test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    // The store, the video and its volume's originals folder all lie on the small disk.
    test::ScopedEnv data{"XDG_DATA_HOME", disk.file(QStringLiteral("data"))};
    ConvertedCopyStore::setVolumeRootLookupForTesting([&](const QString&) { return std::optional(disk.path()); });
    QDir().mkpath(disk.file(QStringLiteral("films")));
    const QString film = disk.file(QStringLiteral("films/Film.mkv"));
    ASSERT_TRUE(QFile::copy(source, film));
    const QByteArray original = test::readFile(film);

    QObject answers; // the preparer answers while it exists
    PrepareQueue::Services services;
    services.existingCopy = [](const QString& path) { return ConvertedCopyStore::existingCopy(path, QStringLiteral("mp4")); };
    services.prepare = [&](const VideoPreparer::Request& request, VideoPreparer::Completion done) {
        VideoPreparer::prepare(request, std::move(done), &answers);
    };
    services.replaceOriginal = [](const QString& original, const QString& copy) {
        return ConvertedCopyStore::replaceOriginal(original, copy);
    };
    PrepareQueue queue(std::move(services));

    // With room the copy is made: its size is what each level is cut from.
    queue.enqueue({film}, false);
    ASSERT_TRUE(test::waitFor([&] { return !queue.jobs().isEmpty() && queue.activeCount() == 0; }, 120000));
    ASSERT_EQ(queue.jobs().last().state, State::done()) << PrepareQueue::describe(queue.jobs().last().state).toStdString();
    const auto copy = ConvertedCopyStore::existingCopy(film, QStringLiteral("mp4"));
    ASSERT_TRUE(copy);
    const qint64 copyBytes = QFileInfo(*copy).size();
    ASSERT_TRUE(QFile::remove(*copy));

    for (const test::SmallDisk::Level& level : test::SmallDisk::levelsFor(copyBytes)) {
        SCOPED_TRACE(level.name);
        ASSERT_TRUE(disk.leaveFree(level.freeBytes));
        const qsizetype before = queue.jobs().size();
        queue.enqueue({film}, true);
        ASSERT_TRUE(test::waitFor([&] { return queue.jobs().size() > before && queue.activeCount() == 0; }, 120000));
        const State state = queue.jobs().last().state;
        EXPECT_EQ(state.kind, State::Kind::Failed) << PrepareQueue::describe(state).toStdString();
        EXPECT_TRUE(state.text.contains(QLatin1String("No space left on device"))) << state.text.toStdString();
        EXPECT_EQ(test::readFile(film), original);
        // Nothing written stays: no copy beside the original or in the store, no part file.
        QDirIterator files(disk.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            EXPECT_TRUE(file == film || file.endsWith(QLatin1String("/.filling"))) << file.toStdString();
        }
    }
    ConvertedCopyStore::setVolumeRootLookupForTesting({});
}

} // namespace
} // namespace varnel
