/*
 * Builds the table of functions through which the editor model asks about files and folders:
 * sizes, durations, picture sizes, keyframes and folder contents. Answers go to the callback
 * passed with the request instead of being returned. Plain file system look-ups are handed to the
 * editor workers, futures from the media readers pass through one helper that delivers their
 * result, and the remaining requests are forwarded with their callback.
 */
#include "editor/EditorModel.h"

#include "convert/ConvertModel.h"
#include "editor/EditorWorkers.h"
#include "library/MediaFiles.h"
#include "mediatools/KeyframeReader.h"
#include "mediatools/TagReader.h"
#include "platform/media/MediaFacts.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QCoreApplication>
#include <QPointer>

namespace varnel {

namespace {

// Hands the future's result to `done` on the calling (main) thread; a future that ends without
// a result gives the empty value.
template <typename Result>
void onMainWhenDone(QFuture<Result> future, std::function<void(Result)> done)
{
    // The watcher has no parent; it lives until its own finished handler schedules its deletion.
    auto* watcher = new QFutureWatcher<Result>();
    // Connected before setFuture, so a future that has already finished is still reported. The
    // watcher is also the context object, which makes the handler run on the watcher's thread.
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, watcher, [watcher, done = std::move(done)] {
        // A cancelled future finishes with a result count of 0, and result() needs one to exist.
        done(watcher->future().resultCount() > 0 ? watcher->result() : Result{});
        watcher->deleteLater();
    });
    watcher->setFuture(std::move(future));
}

} // namespace

EditorModel::Services EditorModel::Services::system()
{
    Services services;
    // The path is captured by value because the work can outlast the caller's reference. A missing
    // file reports 0, as QFileInfo::size does.
    services.fileSize = [](const QString& path, SizeDone done) {
        // A look at the file's disk, which may not answer: on the workers nobody waits for.
        editor_workers::run(QCoreApplication::instance(), [path] { return std::int64_t(QFileInfo(path).size()); },
                            std::move(done));
    };
    services.mediaFacts = [](const QString& path, FactsDone done) {
        onMainWhenDone<media::MediaFacts>(media::MediaFacts::discoverLater(path),
                                          [done = std::move(done)](media::MediaFacts facts) {
                                              done(facts.durationSeconds,
                                                   {facts.pictureSize.width(), facts.pictureSize.height()});
                                          });
    };
    services.tagDuration = [](const QString& path, DurationDone done) {
        onMainWhenDone<std::optional<TrackMetadata>>(TagReader::read(path),
                                                     [done = std::move(done)](std::optional<TrackMetadata> tags) {
                                                         // Absent tags stay an empty optional, so they can't
                                                         // be mistaken for a duration of 0.
                                                         done(tags ? std::optional(tags->durationSeconds) : std::nullopt);
                                                     });
    };
    services.probeSource = [](const QString& path, SourceDone done) {
        ConvertModel::shared().probeSource(path, std::move(done));
    };
    services.readKeyframes = [](const QString& path, KeyframesDone done) { KeyframeReader::read(path, std::move(done)); };
    services.listFolders = [](const QStringList& folders, FilesDone done) {
        // A walk of a large tree may take long: on the workers nobody waits for at quit.
        editor_workers::run(QCoreApplication::instance(), [folders] { return collectMediaFiles(folders); },
                            std::move(done));
    };
    services.findFolders = [](const QStringList& paths, FilesDone done) {
        editor_workers::run(QCoreApplication::instance(),
                            [paths] {
                                QStringList folders;
                                for (const QString& path : paths) {
                                    // isDir is false for a path that doesn't exist, so only
                                    // existing folders pass, in the order given and with
                                    // duplicates kept.
                                    if (QFileInfo(path).isDir())
                                        folders << path;
                                }
                                return folders;
                            },
                            std::move(done));
    };
    return services;
}

} // namespace varnel
