#include "mediatools/VideoPreparer.h"

#include "library/SecureModeState.h"
#include "library/VaultWorkFolder.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/MediaInputGuard.h"
#include "mediatools/OutputCheck.h"
#include "mediatools/PartFiles.h"
#include "mediatools/SecureCopyFolders.h"
#include "mediatools/StreamProbe.h"
#include "platform/AppPaths.h"
#include "platform/PathIdentity.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace varnel {
namespace {

using PrepareError = VideoPreparer::PrepareError;

constexpr const char* kSecureModeFolderName = "Converted";

// Secure Mode's copies never go into the store: a vault file's are kept in the work folder of
// the vault mounted at `vault`, the others' in this process's private work folder; the mode
// empties both when it closes, and a start after a crash (or the next unlock) deletes them. The
// folder of them, made (in the vault only while `places` tells it mounted); empty, with *error,
// when it can't be used. Writes to the vault's disk: worker threads only.
QString secureModeCopyFolder(const VaultWorkFolder::SecurePlaces& places, const std::optional<QString>& vault, QString* error)
{
    if (vault)
        return VaultWorkFolder::make(places, *vault, QLatin1String(kSecureModeFolderName), error);
    const QString work = PrivateWorkFolder::path(error);
    if (work.isEmpty())
        return {};
    const QString folder = work + QLatin1Char('/') + QLatin1String(kSecureModeFolderName);
    if (!AppPaths::ensureFolder(folder)) {
        *error = QStringLiteral("Couldn't create the folder “%1”.").arg(folder);
        return {};
    }
    return folder;
}

QString copyName(const QString& source, const QString& extension)
{
    return ConvertedCopyStore::key(source) + QLatin1Char('.') + extension;
}

class Preparation;
// Preparations in progress by source path. Main thread only.
QHash<QString, Preparation*>& running()
{
    static QHash<QString, Preparation*> preparations;
    return preparations;
}

// One preparation: cache lookup done, then tool, probe, planned run, picture check, at most
// one stage run, finish. Deletes itself after delivering, or once abandoned (every caller
// cancelled) as soon as the step under way comes back.
class Preparation : public QObject {
public:
    // `asked`: Secure Mode's places when the preparation was asked for, which decide whether the
    // source belongs to the mode and to its vault.
    Preparation(VideoPreparer::Request request, ToolProvisioning::Environment environment,
                std::optional<QString> storeCopy, VaultWorkFolder::SecurePlaces asked)
        : QObject(QCoreApplication::instance())
        , m_request(std::move(request))
        , m_environment(std::move(environment))
        , m_storeCopy(std::move(storeCopy))
        , m_asked(std::move(asked))
    {
        running().insert(m_request.trackPath, this);
    }

    // Destroyed with the application at quit: what was being written goes with it.
    ~Preparation() override
    {
        discardLive(m_part);
        discardLive(m_subtitlesPart);
    }

    // Every caller hears the stages and progress of the one preparation it waits for; one that
    // joins while a run is under way learns that run's stage at once. Its cancellation answers
    // it alone; the last one's stops the preparation.
    void addWaiter(VideoPreparer::Completion done, FFmpegRunner::Progress progress,
                   std::function<void(VideoPrepareStage)> onStage, const CancellationPtr& cancellation)
    {
        const int id = ++m_lastWaiterId;
        if (onStage && m_currentStage) {
            QMetaObject::invokeMethod(
                this,
                [this, id, stage = *m_currentStage] {
                    if (const Waiter* waiter = findWaiter(id); waiter && waiter->onStage)
                        waiter->onStage(stage);
                },
                Qt::QueuedConnection);
        }
        if (cancellation)
            connect(cancellation.get(), &Cancellation::cancelled, this, [this, id] { cancelWaiter(id); });
        m_waiters.append(Waiter{id, std::move(done), std::move(progress), std::move(onStage)});
    }

    void start()
    {
        ToolProvisioning::ensure(
            QStringLiteral("ffmpeg"), m_environment,
            [this](const std::optional<QString>& ffmpeg, const std::optional<ToolProvisioning::ProvisionError>& error) {
                // Abandoned while the tool was sought: the next step would clear the part file
                // a newer preparation of the source may be writing.
                if (droppedWhenAbandoned())
                    return;
                if (!ffmpeg) {
                    finish(std::nullopt, PrepareError{PrepareError::Kind::provisioning, error ? error->description() : QString()});
                    return;
                }
                m_ffmpeg = *ffmpeg;
                makeSecureModeFolder([this] {
                    placeCopy([this] {
                        placePart(m_finalPath, QFileInfo(m_finalPath).fileName() + QStringLiteral(".part.mp4"),
                                  [this](const std::optional<PartFile>& part, const QString& partError) {
                                      if (!part) {
                                          finish(std::nullopt, PrepareError{PrepareError::Kind::fileSystem, partError});
                                          return;
                                      }
                                      m_part = *part;
                                      if (m_request.forcedStage) {
                                          stageRun(*m_request.forcedStage);
                                          return;
                                      }
                                      StreamProbe::streams(m_request.trackPath, [this](std::optional<MediaStreams> streams) {
                                          if (!droppedWhenAbandoned())
                                              planned(streams);
                                      }, this);
                                  });
                    });
                });
            },
            this);
    }

private:
    struct Waiter {
        int id = 0;
        VideoPreparer::Completion done;
        FFmpegRunner::Progress progress;
        std::function<void(VideoPrepareStage)> onStage;
    };

    const Waiter* findWaiter(int id) const
    {
        for (const Waiter& waiter : m_waiters)
            if (waiter.id == id)
                return &waiter;
        return nullptr;
    }

    void cancelWaiter(int id)
    {
        // Once the copy is in place only the subtitle extraction is left: every caller gets
        // the copy.
        if (m_copyInPlace || m_abandoned)
            return;
        const auto found = std::find_if(m_waiters.begin(), m_waiters.end(), [id](const Waiter& w) { return w.id == id; });
        if (found == m_waiters.end())
            return;
        VideoPreparer::Completion done = std::move(found->done);
        m_waiters.erase(found);
        if (done) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [done] { done(std::nullopt, PrepareError{PrepareError::Kind::failed, FFmpegRunner::cancelledText()}); },
                Qt::QueuedConnection);
        }
        if (m_waiters.isEmpty())
            abandon();
    }

    // Nobody waits any more: a later request starts afresh instead of joining, the run under
    // way is stopped and its part file goes now, so the step that comes back touches no file
    // a newer preparation of the same source may be writing.
    void abandon()
    {
        m_abandoned = true;
        if (running().value(m_request.trackPath) == this)
            running().remove(m_request.trackPath);
        // Forgotten too: a newer preparation of the source writes a part file of the same name.
        if (!m_part.path.isEmpty())
            PartFiles::discard(std::exchange(m_part, {}));
        m_runCancellation->cancel();
    }

    bool droppedWhenAbandoned()
    {
        if (m_abandoned)
            deleteLater();
        return m_abandoned;
    }

    void stage(VideoPrepareStage stage)
    {
        m_currentStage = stage;
        // A copy: a handler may cancel its caller, which takes it off the list.
        const QList<Waiter> waiters = m_waiters;
        for (const Waiter& waiter : waiters)
            if (waiter.onStage)
                waiter.onStage(stage);
    }

    void runFFmpeg(const QStringList& arguments, FFmpegRunner::Completion done)
    {
        const auto progress = [this](double fraction) {
            const QList<Waiter> waiters = m_waiters; // see stage()
            for (const Waiter& waiter : waiters)
                if (waiter.progress)
                    waiter.progress(fraction);
        };
        MediaInputGuard::runFFmpeg(
            m_ffmpeg, arguments, m_request.durationSeconds, progress,
            [this, done = std::move(done)](const FFmpegRunner::Outcome& outcome) {
                if (!droppedWhenAbandoned())
                    done(outcome);
            },
            m_runCancellation, this);
    }

    void planned(const std::optional<MediaStreams>& streams)
    {
        if (!streams) {
            stageRun(VideoPrepareStage::FullTranscode);
            return;
        }
        const auto [audio, video] = streams->audioAction();
        if (video.kind == VideoStreamAction::Kind::Transcode)
            stage(VideoPrepareStage::FullTranscode);
        else if (audio == AudioStreamAction::Transcode)
            stage(VideoPrepareStage::AudioTranscode);
        else
            stage(VideoPrepareStage::Remux);
        createPart([this, video = video, audio = audio] {
            runFFmpeg(MediaStreams::remuxArguments(m_request.trackPath, video, audio, m_part.path),
                      [this](const FFmpegRunner::Outcome& outcome) {
                          // A run stopped for making no progress ends the preparation: its disk
                          // may have stopped answering, and the next run would stall the same way.
                          if (outcome.stalled) {
                              failCopy(outcome.failureText);
                              return;
                          }
                          // Any other failure of the planned run falls back to a full conversion.
                          if (!outcome.succeeded()) {
                              stageRun(VideoPrepareStage::FullTranscode);
                              return;
                          }
                          checkCopy([this](const std::optional<OutputCheck::Problem>& problem) {
                              if (problem) {
                                  // A full disk would cut the full conversion as well.
                                  if (problem->diskFull)
                                      failCopy(problem->text);
                                  else
                                      stageRun(VideoPrepareStage::FullTranscode);
                                  return;
                              }
                              StreamProbe::videoTrackDecodes(m_part.path, [this](std::optional<bool> decodes) {
                                  if (droppedWhenAbandoned())
                                      return;
                                  if (decodes.value_or(false))
                                      finishCopy();
                                  else
                                      stageRun(VideoPrepareStage::FullTranscode);
                              }, this);
                          });
                      });
        });
    }

    void stageRun(VideoPrepareStage runStage)
    {
        createPart([this, runStage] {
            stage(runStage);
            runFFmpeg(VideoPrepareStages::ffmpegArguments(m_request.trackPath, runStage, m_part.path),
                      [this, runStage](const FFmpegRunner::Outcome& outcome) {
                          if (outcome.cancelled() || outcome.stalled) {
                              failCopy(outcome.failureText);
                              return;
                          }
                          if (!outcome.succeeded()) {
                              // Whether the disk is full is asked off the main thread.
                              OutputCheck::runFailureText(m_part.path, outcome.failureText, this, [this](const QString& text) {
                                  if (!droppedWhenAbandoned())
                                      failCopy(text);
                              });
                              return;
                          }
                          const QString noPicture =
                              QStringLiteral("the picture didn't decode after ") + VideoPrepareStages::label(runStage).toLower();
                          checkCopy([this, noPicture](const std::optional<OutputCheck::Problem>& problem) {
                              if (problem) {
                                  // A copy that opens to no picture says so; a cut one says why.
                                  const bool cut = problem->diskFull || problem->kind == OutputCheck::Problem::Kind::TooShort;
                                  failCopy(cut ? problem->text : noPicture);
                                  return;
                              }
                              StreamProbe::videoTrackDecodes(m_part.path, [this, noPicture](std::optional<bool> decodes) {
                                  if (droppedWhenAbandoned())
                                      return;
                                  if (decodes.value_or(false))
                                      finishCopy();
                                  else
                                      failCopy(noPicture);
                              }, this);
                          });
                      });
        });
    }

    // The copy a run wrote is taken only once it is read back whole: a picture, and as long
    // as the library's length for the video or, short of that, as long as the source's own
    // sound and picture (a subtitle or the container's guess may run past them).
    void checkCopy(std::function<void(const std::optional<OutputCheck::Problem>&)> then)
    {
        OutputCheck::Expected expected;
        expected.leastSeconds = OutputCheck::leastFor(m_request.durationSeconds);
        expected.video = true;
        expected.sources = {m_request.trackPath};
        OutputCheck::check(m_part.path, expected, [this, then = std::move(then)](const std::optional<OutputCheck::Problem>& problem) {
            if (!droppedWhenAbandoned())
                then(problem);
        }, this);
    }

    // The answer comes once the part file is gone (off this thread, waited for a bounded time).
    void failCopy(const QString& text)
    {
        QPointer<Preparation> self(this);
        PartFiles::discard(std::exchange(m_part, {}), [self, text] {
            if (self)
                self->finish(std::nullopt, PrepareError{PrepareError::Kind::failed, text});
        });
    }

    // The copy goes into place, then its subtitles are taken out beside it; every file step
    // runs off the main thread (the copy may lie beside the source on the user's disk).
    void finishCopy()
    {
        PartFiles::moveIntoPlace(m_part, m_finalPath, this, [this](const QString& error) {
            if (droppedWhenAbandoned())
                return;
            if (!error.isEmpty()) {
                finish(std::nullopt, PrepareError{PrepareError::Kind::fileSystem,
                                                  QStringLiteral("Couldn't move the prepared copy into place: ") + error});
                return;
            }
            m_copyInPlace = true;
            placePart(m_subtitlesPath, QFileInfo(m_subtitlesPath).completeBaseName() + QStringLiteral(".part.srt"),
                      [this](const std::optional<PartFile>& subtitlesPart, const QString&) {
                          if (!subtitlesPart) {
                              deliverCopy();
                              return;
                          }
                          PartFiles::create(*subtitlesPart, this, [this, part = *subtitlesPart](const QString& createError) {
                              if (!createError.isEmpty()) {
                                  deliverCopy();
                                  return;
                              }
                              m_subtitlesPart = part;
                              extractSubtitles();
                          });
                      });
        });
    }

    void extractSubtitles()
    {
        // No cancellation and no progress: a video without subtitles simply fails here.
        MediaInputGuard::runFFmpeg(
            m_ffmpeg, VideoPrepareStages::subtitleArguments(m_request.trackPath, m_subtitlesPart.path), 0, {},
            [this](const FFmpegRunner::Outcome& outcome) {
                if (!outcome.succeeded()) {
                    PartFiles::discard(m_subtitlesPart);
                    deliverCopy();
                    return;
                }
                // ffmpeg leaves the created part file empty when the video has no subtitles.
                offMainThread<qint64>([path = m_subtitlesPart.path] { return QFileInfo(path).size(); },
                                      [this](qint64 size) {
                                          if (size == 0) {
                                              PartFiles::discard(m_subtitlesPart);
                                              deliverCopy();
                                              return;
                                          }
                                          PartFiles::moveIntoPlace(m_subtitlesPart, m_subtitlesPath, this,
                                                                   [this](const QString&) { deliverCopy(); });
                                      });
            },
            {}, this);
    }

    // Answers with the copy and the subtitles beside it (this run's, or an earlier one's),
    // looked for off the main thread.
    void deliverCopy()
    {
        // Made for a Secure Mode session that has closed: nothing of it stays.
        const bool sessionClosed = m_asked.active && !SecureModeState::shared().isActive();
        struct Found {
            bool subtitles = false;
        };
        offMainThread<Found>(
            [media = m_finalPath, subtitles = m_subtitlesPath, sessionClosed] {
                Found found{!subtitles.isEmpty() && QFileInfo::exists(subtitles)};
                if (sessionClosed) {
                    QFile::remove(media);
                    if (found.subtitles)
                        QFile::remove(subtitles);
                }
                return found;
            },
            [this, sessionClosed](const Found& found) {
                if (sessionClosed) {
                    finish(std::nullopt, PrepareError{PrepareError::Kind::secureModeClosed, {}});
                    return;
                }
                VideoPreparer::Prepared prepared{m_finalPath, std::nullopt};
                if (found.subtitles)
                    prepared.extractedSubtitles = m_subtitlesPath;
                if (m_asked.active) {
                    SecureModeState::shared().insertSessionArtifact(prepared.media);
                    if (prepared.extractedSubtitles)
                        SecureModeState::shared().insertSessionArtifact(*prepared.extractedSubtitles);
                }
                finish(prepared, std::nullopt);
            });
    }

    // Runs `work` on a worker nobody waits for and `then` with its result on this object's
    // thread, while it lives.
    template <typename Result>
    void offMainThread(std::function<Result()> work, std::function<void(const Result&)> then)
    {
        static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("prepared-copy-files"), 2);
        pool->run(std::move(work)).then(this, std::move(then));
    }

    // For a preparation asked for in Secure Mode, the folder its copies go in (m_copyFolder):
    // which one (whether the vault holds the source) is decided with the places taken when it
    // was asked for, and the vault's is made only while Secure Mode tells that vault mounted
    // now. Resolving the source and making the folder run off the main thread: the source's and
    // the vault's disk may not answer. Then `then`.
    void makeSecureModeFolder(std::function<void()> then)
    {
        if (!m_asked.active) {
            then();
            return;
        }
        struct Folder {
            QString path;
            QString error;
        };
        offMainThread<Folder>(
            [asked = m_asked, mounted = VaultWorkFolder::SecurePlaces::now(), track = m_request.trackPath] {
                Folder folder;
                folder.path = secureModeCopyFolder(mounted, VaultWorkFolder::vaultHolding(asked, track), &folder.error);
                return folder;
            },
            [this, then = std::move(then)](const Folder& folder) {
                if (droppedWhenAbandoned())
                    return;
                if (folder.path.isEmpty()) {
                    finish(std::nullopt, PrepareError{PrepareError::Kind::fileSystem, folder.error});
                    return;
                }
                m_copyFolder = folder.path;
                then();
            });
    }

    // The part file named `partName` for `finalPath` (PartFiles::place), placed off the main
    // thread with Secure Mode's places as they are now: placing resolves the source and may
    // make the vault's work folder. `then` gets it, or none and why.
    void placePart(const QString& finalPath, const QString& partName,
                   std::function<void(const std::optional<PartFile>&, const QString&)> then)
    {
        struct Placed {
            std::optional<PartFile> part;
            QString error;
        };
        offMainThread<Placed>(
            [places = VaultWorkFolder::SecurePlaces::now(), source = m_request.trackPath, finalPath, partName] {
                Placed placed;
                placed.part = PartFiles::place(places, source, finalPath, partName, &placed.error);
                return placed;
            },
            [this, then = std::move(then)](const Placed& placed) {
                if (droppedWhenAbandoned())
                    return;
                then(placed.part, placed.error);
            });
    }

    // Where the copy and its subtitles go (m_finalPath, m_subtitlesPath), then `then`. The
    // store's folder lies beside the source: it is found (and made) off the main thread.
    void placeCopy(std::function<void()> then)
    {
        // The names read the source's modification time: off the main thread, in Secure Mode's
        // folder as in the store.
        offMainThread<QStringList>(
            [track = m_request.trackPath, storeCopy = m_storeCopy, copyFolder = m_copyFolder] {
                if (!copyFolder.isEmpty())
                    return QStringList{copyFolder + QLatin1Char('/') + copyName(track, QStringLiteral("mp4")),
                                       copyFolder + QLatin1Char('/') + copyName(track, QStringLiteral("srt"))};
                return QStringList{storeCopy ? *storeCopy : ConvertedCopyStore::outputURL(track, QStringLiteral("mp4")),
                                   ConvertedCopyStore::outputURL(track, QStringLiteral("srt"))};
            },
            [this, then = std::move(then)](const QStringList& paths) {
                if (droppedWhenAbandoned())
                    return;
                m_finalPath = paths.at(0);
                m_subtitlesPath = paths.at(1);
                then();
            });
    }

    // A fresh part file for the next conversion run, made off the main thread; `then` runs once
    // it is there. A failure to make one ends the preparation.
    void createPart(std::function<void()> then)
    {
        PartFiles::create(m_part, this, [this, then = std::move(then)](const QString& error) {
            if (droppedWhenAbandoned())
                return;
            if (!error.isEmpty()) {
                finish(std::nullopt, PrepareError{PrepareError::Kind::fileSystem, error});
                return;
            }
            then();
        });
    }

    static void discardLive(const PartFile& part)
    {
        if (!part.path.isEmpty() && PartFiles::isLive(part.path))
            PartFiles::discard(part);
    }

    void finish(const std::optional<VideoPreparer::Prepared>& prepared, const std::optional<PrepareError>& error)
    {
        if (running().value(m_request.trackPath) == this)
            running().remove(m_request.trackPath);
        const auto waiters = std::move(m_waiters);
        deleteLater();
        for (const Waiter& waiter : waiters)
            if (waiter.done)
                waiter.done(prepared, error);
    }

    const VideoPreparer::Request m_request;
    const ToolProvisioning::Environment m_environment;
    // The copy's place in the store, found off the main thread (its folder made), if it was.
    const std::optional<QString> m_storeCopy;
    // Secure Mode's places when the preparation was asked for: whether it is Secure Mode's.
    const VaultWorkFolder::SecurePlaces m_asked;
    // Where a Secure Mode copy goes (secureModeCopyFolder); empty for the store.
    QString m_copyFolder;
    QList<Waiter> m_waiters; // callers still waiting, in the order they asked
    int m_lastWaiterId = 0;
    // Stops this preparation's ffmpeg runs once every caller has cancelled.
    const CancellationPtr m_runCancellation = Cancellation::make();
    bool m_abandoned = false;
    bool m_copyInPlace = false;
    std::optional<VideoPrepareStage> m_currentStage;
    QString m_ffmpeg;
    QString m_finalPath;
    PartFile m_part; // where each conversion run writes
    QString m_subtitlesPath;
    PartFile m_subtitlesPart;
};

} // namespace

QString VideoPreparer::PrepareError::description() const
{
    switch (kind) {
    case Kind::failed:
        return QStringLiteral("Couldn't prepare this video: ") + detail;
    case Kind::secureModeClosed:
        return QStringLiteral("Couldn't prepare this video: Secure Mode closed before the copy was ready.");
    case Kind::provisioning:
    case Kind::fileSystem:
        return detail;
    }
    return detail;
}

namespace {

SecureCopyFolders secureCopyFolders()
{
    return SecureCopyFolders::current(QLatin1String(kSecureModeFolderName));
}

// The copy of `trackPath` and its subtitles: Secure Mode's first, then the store's. Asks the
// source's disk (the store lies beside it; in Secure Mode its links are resolved): worker
// threads only.
std::optional<VideoPreparer::Prepared> lookUpPrepared(const QString& trackPath, const SecureCopyFolders& folders)
{
    if (folders.active) {
        const QString folder = folders.folderFor(trackPath);
        const auto existing = [&](const QString& extension) -> std::optional<QString> {
            const QString path = folder + QLatin1Char('/') + copyName(trackPath, extension);
            return !folder.isEmpty() && QFileInfo::exists(path) ? std::optional(path) : std::nullopt;
        };
        if (const auto media = existing(QStringLiteral("mp4")))
            return VideoPreparer::Prepared{*media, existing(QStringLiteral("srt"))};
    }
    const auto media = ConvertedCopyStore::existingCopy(trackPath, QStringLiteral("mp4"));
    if (!media)
        return std::nullopt;
    return VideoPreparer::Prepared{*media, ConvertedCopyStore::existingCopy(trackPath, QStringLiteral("srt"))};
}

} // namespace

std::optional<VideoPreparer::Prepared> VideoPreparer::cachedPrepared(const QString& trackPath)
{
    return lookUpPrepared(trackPath, secureCopyFolders());
}

void VideoPreparer::cachedPrepared(const QString& trackPath, LookupDone done, QObject* context)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    static unjoined_pool::Pool* const lookups = unjoined_pool::make(QStringLiteral("prepared-copy-answer"), 2);
    lookups->run([trackPath, folders = secureCopyFolders()] { return lookUpPrepared(trackPath, folders); })
        .then(receiver, [done = std::move(done)](const std::optional<Prepared>& prepared) {
            if (done)
                done(prepared);
        });
}

void VideoPreparer::prepare(const Request& request, Completion done, QObject* context)
{
    prepare(request, ToolProvisioning::Environment::current(), std::move(done), context);
}

void VideoPreparer::prepare(const Request& request, const ToolProvisioning::Environment& environment, Completion done,
                            QObject* context)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    QPointer<QObject> guard(receiver);
    auto waiter = [guard, done](const std::optional<Prepared>& prepared, const std::optional<PrepareError>& error) {
        if (guard && done)
            done(prepared, error);
    };
    // Stages and progress reach the caller only while its context lives, like its answer.
    FFmpegRunner::Progress progress;
    if (request.progress)
        progress = [guard, handler = request.progress](double fraction) {
            if (guard)
                handler(fraction);
        };
    std::function<void(VideoPrepareStage)> onStage;
    if (request.onStage)
        onStage = [guard, handler = request.onStage](VideoPrepareStage stage) {
            if (guard)
                handler(stage);
        };
    const auto answerCancelled = [receiver, waiter] {
        QMetaObject::invokeMethod(
            receiver,
            [waiter] { waiter(std::nullopt, PrepareError{PrepareError::Kind::failed, FFmpegRunner::cancelledText()}); },
            Qt::QueuedConnection);
    };
    if (request.cancellation && request.cancellation->isCancelled()) {
        answerCancelled();
        return;
    }
    // Joins the preparation of the source under way, or starts one. `storeCopy`: where the
    // copy goes in the store, when it was found off the main thread.
    // Whether the source belongs to Secure Mode, and to its vault, is decided with the places as
    // they are now, when it is asked for (the resolving itself runs on a worker).
    auto joinOrStart = [request, environment, waiter, progress, onStage, answerCancelled,
                        asked = VaultWorkFolder::SecurePlaces::now()](
                           std::optional<QString> storeCopy) mutable {
        if (request.cancellation && request.cancellation->isCancelled()) {
            answerCancelled();
            return;
        }
        if (Preparation* preparation = running().value(request.trackPath)) {
            preparation->addWaiter(std::move(waiter), std::move(progress), std::move(onStage), request.cancellation);
            return;
        }
        auto* preparation = new Preparation(request, environment, std::move(storeCopy), asked);
        preparation->addWaiter(std::move(waiter), std::move(progress), std::move(onStage), request.cancellation);
        preparation->start();
    };
    if (request.forcedStage) {
        joinOrStart(std::nullopt);
        return;
    }
    if (SecureModeState::shared().isActive()) {
        // Secure Mode's copies lie in its own work folders; they are looked for off the main
        // thread too (a vault's disk may stop answering as well). A mode closed meanwhile takes
        // the request with it.
        cachedPrepared(
            request.trackPath,
            [waiter, joinOrStart](const std::optional<Prepared>& cached) mutable {
                if (!SecureModeState::shared().isActive())
                    waiter(std::nullopt, PrepareError{PrepareError::Kind::secureModeClosed, {}});
                else if (cached)
                    waiter(cached, std::nullopt);
                else
                    joinOrStart(std::nullopt);
            },
            receiver);
        return;
    }
    // The store beside the source is looked in (and its folder made) off the main thread, on a
    // worker nobody waits for at quit: the source's disk may not answer.
    struct Lookup {
        std::optional<Prepared> cached;
        QString storeCopy;
    };
    static unjoined_pool::Pool* const lookups = unjoined_pool::make(QStringLiteral("prepared-copy-lookup"), 2);
    lookups->run([path = request.trackPath] {
        Lookup lookup;
        if (const auto media = ConvertedCopyStore::existingCopy(path, QStringLiteral("mp4")))
            lookup.cached = Prepared{*media, ConvertedCopyStore::existingCopy(path, QStringLiteral("srt"))};
        else
            lookup.storeCopy = ConvertedCopyStore::outputURL(path, QStringLiteral("mp4"));
        return lookup;
    })
        .then(receiver, [waiter, joinOrStart](const Lookup& lookup) mutable {
            if (lookup.cached)
                waiter(lookup.cached, std::nullopt);
            else
                joinOrStart(lookup.storeCopy);
        });
}

} // namespace varnel
