// Queuing a large batch of videos to prepare: PrepareQueue::enqueue of 2,000 .mkv files (each
// deduplicated by its canonical path, which costs one realpath()) against 2,000 bare
// realpath() calls. The preparer is a stand-in that never answers, so only the queueing counts.
#include "PrepareQueueBench.h"

#include "support/BenchLine.h"
#include "video/PrepareQueue.h"

#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>

namespace varnel::bench {

namespace {

constexpr int kFiles = 2000;

} // namespace

bool reportPrepareQueueAppend(const QString& folder)
{
    // A folder as deep as a real library's, with names like a season's episodes.
    const QString shows = folder + QStringLiteral("/Videos/Shows/Season 1");
    if (!QDir().mkpath(shows))
        return false;
    QStringList files;
    for (int index = 1; index <= kFiles; ++index) {
        const QString path = shows + QStringLiteral("/Episode %1.mkv").arg(index, 4, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        files.append(path);
    }
    QList<QByteArray> nativePaths;
    for (const QString& path : files)
        nativePaths.append(QFile::encodeName(path));

    const double anchor = bestSeconds([&] {
        char resolved[PATH_MAX];
        for (const QByteArray& path : nativePaths) {
            if (!::realpath(path.constData(), resolved))
                std::abort();
        }
    });
    const double ours = bestSeconds([&] {
        PrepareQueue::Services services;
        services.prepare = [](const VideoPreparer::Request&, VideoPreparer::Completion) {};
        PrepareQueue queue(std::move(services));
        queue.enqueue(files, false);
        if (queue.jobs().size() != kFiles)
            std::abort();
    });
    report(QStringLiteral("prepare_queue_append_2000"), ours, anchor, QStringLiteral("s"));
    return true;
}

} // namespace varnel::bench
