/*
 * Supplies the conversion queue with its real services, each a function that forwards to the tool,
 * probe, path or Secure Mode code. The slow ones answer later through a `done` callback, and those
 * chained here with `then` on the application object answer on its thread. The Secure Mode ones
 * read the shared state anew at each call, so the queue needs no copy of its own. Folder services
 * report a failure as an empty path plus an error text.
 */
#include "convert/ConvertModel.h"

#include "convert/EditPlan.h"
#include "convert/PartialOutputs.h"
#include "library/AudioDecodeTier.h"
#include "library/SecureModeState.h"
#include "library/TrackMetadata.h"
#include "library/VaultWorkFolder.h"
#include "mediatools/MediaInputGuard.h"
#include "mediatools/OutputCheck.h"
#include "mediatools/StreamProbe.h"
#include "mediatools/TagReader.h"
#include "mediatools/ToolProcess.h"
#include "mediatools/ToolProvisioning.h"
#include "platform/AppPaths.h"
#include "platform/PathIdentity.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace varnel {

namespace {

// An edit plans its spans on its source's length: a split's last bound, a trim to the end. Where
// the container's figure may be a guess, the length is read from the packets of the sound and
// picture (kept per file identity, so the check of each output reads it again for nothing).
void withPlannedLength(const QString& ffprobe, const std::optional<EditSource>& source,
                       const ConvertModel::Services::SourceDone& done)
{
    // A missing source passes straight through as the failure answer. Audio files are measured
    // even when the probe didn't mark their length as a guess.
    if (!source || !(source->lengthMayBeGuessed || decode_tier::isAudioFile(source->path))) {
        done(source);
        return;
    }
    QtConcurrent::run(&ToolProcess::pool(ToolPriority::userInitiated),
                      [ffprobe, path = source->path] { return OutputCheck::measureBlocking(ffprobe, path); })
        .then(QCoreApplication::instance(),
              [planned = *source, done](const std::optional<OutputCheck::Measured>& measured) mutable {
                  // A failed or zero measurement keeps the container's figure, and
                  // `lengthMeasured` isn't set, so the two cases can be told apart.
                  if (measured && measured->seconds > 0) {
                      planned.duration = measured->seconds;
                      planned.lengthMeasured = true;
                  }
                  done(planned);
              });
}

} // namespace

ConvertModel::Services ConvertModel::Services::real()
{
    Services services;
    services.provideFFmpeg = [](ToolDone done) {
        ToolProvisioning::ensure(QStringLiteral("ffmpeg"),
                                 [done = std::move(done)](const std::optional<QString>& tool,
                                                          const std::optional<ToolProvisioning::ProvisionError>& error) {
                                     // On success the error text is empty.
                                     done(tool, error ? error->description() : QString());
                                 });
    };
    // Only asks about the present state; unlike provideFFmpeg it doesn't call `ensure`.
    services.ffmpegUsable = [] { return ToolProvisioning::usableURL(QStringLiteral("ffmpeg")).has_value(); };
    services.probeDuration = [](const QString& path, DurationDone done) {
        TagReader::read(path).then(QCoreApplication::instance(),
                                   [done = std::move(done)](const std::optional<TrackMetadata>& metadata) {
                                       // nullopt means the tags couldn't be read, which differs
                                       // from a length of 0.
                                       done(metadata ? std::optional<double>(metadata->durationSeconds) : std::nullopt);
                                   });
    };
    services.readDuration = [](const QString& path, DurationDone done) {
        // TagLib reads block: on a worker nobody waits for at quit (not Qt's global pool, which
        // the application's end waits for), answered on the main thread.
        static unjoined_pool::Pool* const readers = unjoined_pool::make(QStringLiteral("duration-read"), 2);
        // Gives a plain number where probeDuration gives an optional, so this answer has no
        // separate value for a failed read.
        readers->run([path] { return TrackMetadata::read(path).durationSeconds; })
            .then(QCoreApplication::instance(), [done = std::move(done)](double seconds) { done(seconds); });
    };
    services.probeStreams = [](const QString& path, StreamsDone done) { StreamProbe::streams(path, std::move(done)); };
    // Three steps in a row: get ffprobe, run it on the path, then parse its output and measure the
    // length where needed. A failure in the first two, or output that doesn't parse, reaches
    // `done` as nullopt.
    services.probeSource = [](const QString& path, SourceDone done) {
        ToolProvisioning::ensure(QStringLiteral("ffprobe"), [path, done = std::move(done)](
                                                                const std::optional<QString>& tool,
                                                                const std::optional<ToolProvisioning::ProvisionError>&) {
            // The provisioning error is dropped here, as SourceDone has no room for a reason.
            if (!tool) {
                done(std::nullopt);
                return;
            }
            MediaInputGuard::capture(*tool, EditSource::probeArguments(path), ToolPriority::userInitiated)
                .then(QCoreApplication::instance(), [ffprobe = *tool, path, done](const std::optional<QByteArray>& output) {
                    withPlannedLength(ffprobe, output ? EditSource::parse(*output, path) : std::nullopt, done);
                });
        });
    };
    services.ffmpegTakesDisplayRotation = [] {
        const auto version = ToolProvisioning::probedVersion(QStringLiteral("ffmpeg"));
        // An unknown version counts as no.
        return version && EditPlan::takesDisplayRotation(*version);
    };
    services.secureActive = [] { return SecureModeState::shared().isActive(); };
    services.secureRoots = [] { return SecureModeState::shared().roots(); };
    services.vaultPath = [] { return SecureModeState::shared().vaultPath(); };
    services.joinFolder = [](QString* error) -> QString {
        const QString temp = AppPaths::privateTemp(error);
        if (temp.isEmpty())
            return {};
        return temp + QLatin1Char('/') + QString::fromLatin1(kJoinFolderName);
    };
    // nullopt sends the list to the plain folder, an empty path means a private folder was needed
    // but failed, and anything else is the folder to use. The caller relies on the difference
    // between the first two, so a failure must not be returned as nullopt.
    services.privateJoinFolder = [](const QStringList& parts, const VaultWorkFolder::SecurePlaces& places,
                                    QString* error) -> std::optional<QString> {
        if (!places.active)
            return std::nullopt;
        // The vault is tried before the other private roots, and one part inside is enough: if
        // only the second of three parts lies in a vault, the whole list goes to that vault's work
        // folder, since it names all three.
        for (const QString& part : parts) {
            if (const std::optional<QString> vault = VaultWorkFolder::vaultHolding(places, part))
                return VaultWorkFolder::make(places, *vault, QString::fromLatin1(kJoinFolderName), error);
        }
        const QStringList roots = places.roots();
        // Here too a single part inside a private root makes the whole list private.
        if (std::none_of(parts.begin(), parts.end(), [&roots](const QString& part) { return isPathInsideAny(part, roots); }))
            return std::nullopt;
        // Reached when some part is in a private root but none is in a vault.
        const QString work = PrivateWorkFolder::path(error);
        if (work.isEmpty())
            return QString();
        return QString(work + QLatin1Char('/') + QString::fromLatin1(kJoinFolderName));
    };
    services.checkOutput = [](const QString& path, const OutputCheck::Expected& expected, CheckDone done) {
        OutputCheck::check(path, expected, std::move(done));
    };
    services.notePartial = [](const QString& path, bool isPrivate) {
        // A private path never goes into the plain journal: the session's own list is sealed.
        if (isPrivate)
            SecureModeState::shared().insertSessionArtifact(path);
        else
            PartialOutputs::shared().note(path);
    };
    services.forgetPartial = [](const QString& path) { PartialOutputs::shared().forget(path); };
    return services;
}

} // namespace varnel
