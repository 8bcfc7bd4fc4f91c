#include "mediatools/FFmpegDecoder.h"

#include "library/SecureModeState.h"
#include "library/VaultWorkFolder.h"
#include "mediatools/CacheKey.h"
#include "mediatools/MediaInputGuard.h"
#include "mediatools/OutputCheck.h"
#include "mediatools/PartFiles.h"
#include "mediatools/SecureCopyFolders.h"
#include "mediatools/ToolInstaller.h"
#include "mediatools/ToolProcess.h"
#include "platform/AppPaths.h"
#include "platform/PathIdentity.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPointer>

#include <algorithm>

namespace varnel {
namespace {

using DecodeError = FFmpegDecoder::DecodeError;

// Decodes in progress by track path, with everyone waiting for each. Main thread only.
QHash<QString, QList<FFmpegDecoder::Completion>>& inFlight()
{
    static QHash<QString, QList<FFmpegDecoder::Completion>> decodes;
    return decodes;
}

constexpr const char* kSecureModeFolderName = "DecodeCache";

// Secure Mode's decodes of files outside the vault: in this process's private work folder,
// which a start after a crash deletes whatever the keyring says. Empty, with *error, when that
// folder can't be used.
QString privateCacheDirectory(QString* error)
{
    const QString work = PrivateWorkFolder::path(error);
    return work.isEmpty() ? QString() : work + QLatin1Char('/') + QLatin1String(kSecureModeFolderName);
}

QString cachedName(const QString& trackPath)
{
    return CacheKey::forPath(trackPath) + QStringLiteral(".caf");
}

// Why the decode of `trackPath` in `partPath` isn't whole (OutputCheck: a complete CAF with
// sound as long as the source's), or none. Worker threads only.
std::optional<QString> checkDecoded(const QString& trackPath, const QString& partPath)
{
    const std::optional<QString> ffprobe = ToolInstaller::locate(QStringLiteral("ffprobe"));
    if (!ffprobe)
        return MediaInputGuard::noProbeText();
    // As long as the source's sound: its picture, however long, is not decoded.
    OutputCheck::Expected expected;
    expected.audio = true;
    expected.sources = {trackPath};
    const auto problem = OutputCheck::problemBlocking(*ffprobe, partPath, expected);
    return problem ? std::optional<QString>(problem->text) : std::nullopt;
}

// The cached file at `path` when it is there and whole. A cut one (its data chunk's size unset
// or past the file's end) is deleted, so the track is decoded again.
std::optional<QString> wholeCachedFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    if (OutputCheck::cafIsWhole(path))
        return path;
    QFile::remove(path);
    return std::nullopt;
}

void deliver(const QString& trackPath, const std::optional<QString>& path, const std::optional<DecodeError>& error)
{
    const auto waiters = inFlight().take(trackPath);
    for (const auto& done : waiters)
        if (done)
            done(path, error);
}

QString cacheURLNamed(const QString& name)
{
    return FFmpegDecoder::cacheDirectory() + QLatin1Char('/') + name;
}

// Work on the cache's files after a decode, on a worker nobody waits for: the folder may lie in
// the vault, whose disk may not answer.
void offMainThread(std::function<void()> work)
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("decode-cache-upkeep"), 2);
    pool->start(std::move(work));
}

// Runs ffmpeg into the created part file and puts a whole decode in place. Main thread.
void runDecode(const QString& trackPath, const QString& ffmpeg, const QString& folder, const QString& finalPath,
               const PartFile& part, bool forSecureMode)
{
    QObject* app = QCoreApplication::instance();
    MediaInputGuard::run(ffmpeg, FFmpegDecoder::decodeArguments(trackPath, part.path), {ToolJobBounds::kWholeFileTimeLimit, {}})
        .then(&ToolProcess::pool(ToolPriority::userInitiated), [trackPath, partPath = part.path](ToolProcess::RunResult result) {
            // On the worker: the decode enters the cache only when it is whole.
            if (result.succeeded) {
                if (const auto problem = checkDecoded(trackPath, partPath))
                    result = {false, *problem};
            } else if (result.stopped == ToolProcess::Stop::none) {
                result.failureText = OutputCheck::runFailureTextBlocking(partPath, result.failureText);
            }
            return result;
        })
        .then(app, [trackPath, folder, finalPath, part, forSecureMode, app](const ToolProcess::RunResult& result) {
            if (!result.succeeded) {
                // The failure is told once the part file is gone (or its disk kept it for
                // PartFiles::kQuitWait), so no caller sees a failed decode's leftover.
                PartFiles::discard(part, [trackPath, failureText = result.failureText] {
                    deliver(trackPath, std::nullopt, DecodeError{DecodeError::Kind::decodeFailed, failureText});
                });
                return;
            }
            PartFiles::moveIntoPlace(part, finalPath, app, [trackPath, folder, finalPath, forSecureMode](const QString& moveError) {
                if (!moveError.isEmpty()) {
                    deliver(trackPath, std::nullopt,
                            DecodeError{DecodeError::Kind::fileSystem,
                                        QStringLiteral("Couldn't move the decoded file into place: %1").arg(moveError)});
                    return;
                }
                offMainThread([folder] { FFmpegDecoder::trimCache(folder); });
                if (forSecureMode) {
                    if (!SecureModeState::shared().isActive()) {
                        // Told once the file is gone.
                        QCoreApplication* application = QCoreApplication::instance();
                        offMainThread([finalPath, trackPath, application] {
                            QFile::remove(finalPath);
                            QMetaObject::invokeMethod(application, [trackPath] {
                                deliver(trackPath, std::nullopt, DecodeError{DecodeError::Kind::secureModeClosed, {}});
                            }, Qt::QueuedConnection);
                        });
                        return;
                    }
                    SecureModeState::shared().insertSessionArtifact(finalPath);
                }
                deliver(trackPath, finalPath, std::nullopt);
            });
        });
}

// Where a decode goes: the folder (made), the finished file and its part file.
struct DecodePlace {
    QString folder;
    QString finalPath;
    std::optional<PartFile> part;
    QString error;
};

// Makes the folder of the decode of `trackPath` named `name` and places its part file: the
// shared cache, or for a request made in Secure Mode the vault's work folder (`vault`: the
// vault holding the source) or the private work folder. Makes folders on the vault's disk and
// resolves the source: worker threads only, with the places the main thread took.
DecodePlace placeDecode(const QString& trackPath, const QString& name, bool forSecureMode, const std::optional<QString>& vault,
                        const VaultWorkFolder::SecurePlaces& places)
{
    DecodePlace placed;
    QString folderError;
    const QString folder = vault ? VaultWorkFolder::make(places, *vault, QLatin1String(kSecureModeFolderName), &folderError)
        : forSecureMode          ? privateCacheDirectory(&folderError)
                                 : FFmpegDecoder::cacheDirectory();
    if (folder.isEmpty() || !AppPaths::ensureFolder(folder)) {
        placed.error = folder.isEmpty() ? folderError : QStringLiteral("Couldn't create the folder “%1”.").arg(folder);
        return placed;
    }
    placed.folder = folder;
    placed.finalPath = folder + QLatin1Char('/') + name;
    placed.part = PartFiles::place(places, trackPath, placed.finalPath, name + QStringLiteral(".part"), &placed.error);
    return placed;
}

// Provisions ffmpeg and decodes `trackPath` into the cache under `name`. Main thread.
void startDecode(const QString& trackPath, const QString& name, const ToolProvisioning::Environment& environment,
                 bool forSecureMode, const std::optional<QString>& vault)
{
    QObject* app = QCoreApplication::instance();
    ToolProvisioning::ensure(QStringLiteral("ffmpeg"), environment, [trackPath, name, forSecureMode, vault, app](
                                                                        const std::optional<QString>& ffmpeg,
                                                                        const std::optional<ToolProvisioning::ProvisionError>& error) {
        if (!ffmpeg) {
            deliver(trackPath, std::nullopt, DecodeError{DecodeError::Kind::provisioning, error ? error->description() : QString()});
            return;
        }
        // The folders are made and the part placed on a worker nobody waits for: in Secure Mode
        // they lie in the vault (or are resolved through the source), whose disk may not answer.
        // The vault is made in only while Secure Mode still tells it mounted now.
        static unjoined_pool::Pool* const placing = unjoined_pool::make(QStringLiteral("decode-cache-place"), 2);
        placing
            ->run([trackPath, name, forSecureMode, vault, places = VaultWorkFolder::SecurePlaces::now()] {
                return placeDecode(trackPath, name, forSecureMode, vault, places);
            })
            .then(app, [trackPath, forSecureMode, app, ffmpeg = *ffmpeg](const DecodePlace& placed) {
                if (!placed.part) {
                    deliver(trackPath, std::nullopt, DecodeError{DecodeError::Kind::fileSystem, placed.error});
                    return;
                }
                // Made off the main thread: in Secure Mode the part lies in the vault, whose disk
                // may not answer.
                PartFiles::create(*placed.part, app,
                                  [trackPath, folder = placed.folder, finalPath = placed.finalPath, part = *placed.part,
                                   forSecureMode, ffmpeg](const QString& createError) {
                                      if (!createError.isEmpty()) {
                                          deliver(trackPath, std::nullopt, DecodeError{DecodeError::Kind::fileSystem, createError});
                                          return;
                                      }
                                      runDecode(trackPath, ffmpeg, folder, finalPath, part, forSecureMode);
                                  });
            });
    });
}

} // namespace

QString FFmpegDecoder::DecodeError::description() const
{
    switch (kind) {
    case Kind::decodeFailed:
        return QStringLiteral("Couldn't decode: ") + detail;
    case Kind::secureModeClosed:
        return QStringLiteral("Couldn't decode: Secure Mode closed before the file was ready.");
    case Kind::provisioning:
    case Kind::fileSystem:
        return detail;
    }
    return detail;
}

QString FFmpegDecoder::cacheDirectory()
{
    return AppPaths::appSupportFile(QStringLiteral("DecodeCache"));
}

QString FFmpegDecoder::cacheURL(const QString& path)
{
    return cacheDirectory() + QLatin1Char('/') + cachedName(path);
}

namespace {

// The cached copy of `trackPath`: Secure Mode's first, then the shared one. Reads the source's
// modification time (and, in Secure Mode, resolves its links): worker threads only.
std::optional<QString> lookUpCachedCopy(const QString& trackPath, const SecureCopyFolders& folders)
{
    const QString name = cachedName(trackPath);
    if (const QString secureFolder = folders.folderFor(trackPath); !secureFolder.isEmpty()) {
        if (const auto path = wholeCachedFile(secureFolder + QLatin1Char('/') + name))
            return path;
    }
    return wholeCachedFile(cacheURLNamed(name));
}

SecureCopyFolders secureFolders()
{
    return SecureCopyFolders::current(QLatin1String(kSecureModeFolderName));
}

} // namespace

std::optional<QString> FFmpegDecoder::cachedCopy(const QString& trackPath)
{
    return lookUpCachedCopy(trackPath, secureFolders());
}

void FFmpegDecoder::cachedCopy(const QString& trackPath, std::function<void(const std::optional<QString>& copy)> done,
                               QObject* context)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    static unjoined_pool::Pool* const lookups = unjoined_pool::make(QStringLiteral("decode-copy-lookup"), 2);
    lookups->run([trackPath, folders = secureFolders()] { return lookUpCachedCopy(trackPath, folders); })
        .then(receiver, [done = std::move(done)](const std::optional<QString>& copy) {
            if (done)
                done(copy);
        });
}

QStringList FFmpegDecoder::decodeArguments(const QString& input, const QString& partPath)
{
    return {QStringLiteral("-y"),      QStringLiteral("-nostdin"), QStringLiteral("-i"), input,
            QStringLiteral("-vn"),     QStringLiteral("-acodec"),  QStringLiteral("pcm_s16le"),
            QStringLiteral("-f"),      QStringLiteral("caf"),      partPath};
}

void FFmpegDecoder::decode(const QString& trackPath, Completion done, QObject* context)
{
    decode(trackPath, ToolProvisioning::Environment::current(), std::move(done), context);
}

void FFmpegDecoder::decode(const QString& trackPath, const ToolProvisioning::Environment& environment,
                           Completion done, QObject* context)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    // A context that goes away drops only its own answer, never the decode others wait for.
    QPointer<QObject> guard(receiver);
    auto waiter = [guard, done](const std::optional<QString>& path, const std::optional<DecodeError>& error) {
        if (guard)
            done(path, error);
    };
    auto& waiters = inFlight()[trackPath];
    waiters.append(std::move(waiter));
    if (waiters.size() > 1)
        return;

    // Whether the file belongs to Secure Mode, and to its vault, is decided now, when it is
    // asked for: with Secure Mode's places as they are now. Whether the vault holds it may
    // resolve the source, and the cached name reads the source's modification time, so both are
    // found, and the copies looked for, off the main thread: the source's disk may not answer.
    // On a worker nobody waits for at quit.
    const VaultWorkFolder::SecurePlaces places = VaultWorkFolder::SecurePlaces::now();
    struct Lookup {
        QString name;
        std::optional<QString> vault;
        std::optional<QString> cached;
    };
    static unjoined_pool::Pool* const lookups = unjoined_pool::make(QStringLiteral("decode-cache-lookup"), 2);
    lookups->run([trackPath, places] {
        Lookup lookup{cachedName(trackPath), VaultWorkFolder::vaultHolding(places, trackPath), std::nullopt};
        if (places.active) {
            const QString secureFolder = lookup.vault
                ? VaultWorkFolder::pathIn(*lookup.vault) + QLatin1Char('/') + QLatin1String(kSecureModeFolderName)
                : privateCacheDirectory(nullptr);
            if (!secureFolder.isEmpty())
                lookup.cached = wholeCachedFile(secureFolder + QLatin1Char('/') + lookup.name);
        }
        if (!lookup.cached)
            lookup.cached = wholeCachedFile(cacheURLNamed(lookup.name));
        return lookup;
    })
        .then(QCoreApplication::instance(), [trackPath, environment, forSecureMode = places.active](const Lookup& lookup) {
            if (lookup.cached)
                deliver(trackPath, lookup.cached, std::nullopt);
            else
                startDecode(trackPath, lookup.name, environment, forSecureMode, lookup.vault);
        });
}

void FFmpegDecoder::trimCache()
{
    trimCache(cacheDirectory());
}

void FFmpegDecoder::trimCache(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (entries.size() <= kCacheLimit)
        return;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const QFileInfo& entry) { return !entry.lastModified().isValid(); }),
                  entries.end());
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    const qsizetype excess = entries.size() - kCacheLimit;
    for (qsizetype i = 0; i < excess; ++i) {
        const QFileInfo& entry = entries[i];
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

} // namespace varnel
