// The install half of ToolInstaller: download, verify, unpack and place a pinned build.
#include "mediatools/ToolInstaller.h"

#include "mediatools/StreamingDownload.h"
#include "mediatools/ToolPin.h"
#include "platform/AppPaths.h"
#include "platform/Crypto.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

namespace varnel {
namespace {

using InstallError = ToolInstaller::InstallError;
using Kind = InstallError::Kind;

bool isAcceptedAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain http only to this machine: the tests' loopback server.
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

// lstat doesn't follow links, so an archive entry that is a symbolic link under the tool's name is
// refused even when it points to a regular file.
bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// One caller of an install: its callbacks and, when it gave one, the object they belong to.
struct Waiter {
    ToolInstaller::InstallProgress progress;
    ToolInstaller::InstallCompletion done;
    // Becomes null when the object is destroyed. hasContext tells that case from a caller that
    // gave no context and must still be answered.
    QPointer<QObject> context;
    bool hasContext = false;

    bool present() const { return !hasContext || context; }
};

class Installation;
// Running installs by managed folder and tool id. Main thread only.
QHash<QString, Installation*>& running()
{
    static QHash<QString, Installation*> installs;
    return installs;
}

// One install from the download to the placement. Deletes itself when it has delivered. It
// belongs to no caller: a caller that goes away only loses its own answer, while the install
// still finishes, cleans up its temporary files and answers the callers that joined it.
class Installation : public QObject {
public:
    Installation(const ManagedTool& tool, const ToolInstaller::LocateContext& where, QString key)
        : m_tool(tool)
        , m_where(where)
        , m_key(std::move(key))
    {
        // Registered from construction, so a second request for the same key finds this install
        // and joins it.
        running().insert(m_key, this);
    }

    // A caller that joins late gets the progress reported from then on and the same final result
    // as the others.
    void addWaiter(ToolInstaller::InstallProgress progress, ToolInstaller::InstallCompletion done, QObject* context)
    {
        m_waiters.append(Waiter{std::move(progress), std::move(done), context, context != nullptr});
    }

    void start()
    {
        // The lookup function may be unset, which counts as having no pinned build and ends as
        // badURL.
        const auto build = m_where.pinnedBuild ? m_where.pinnedBuild(m_tool.id, m_where.architectureKey) : std::nullopt;
        if (!build || !isAcceptedAddress(build->url)) {
            finish(InstallError{Kind::badURL, {}});
            return;
        }
        m_build = *build;
        StreamingDownload::run(
            m_build.url,
            [this](double fraction) {
                // Presence is tested again for each report, since a caller's object can be
                // destroyed while the download runs.
                for (const Waiter& waiter : std::as_const(m_waiters))
                    if (waiter.progress && waiter.present())
                        waiter.progress(fraction);
            },
            [this](const StreamingDownload::Result& result) { downloaded(result); }, this);
    }

private:
    void downloaded(const StreamingDownload::Result& result)
    {
        if (!result.path) {
            finish(InstallError{Kind::downloadFailed, result.failure});
            return;
        }
        // Stored before any check, so finish removes the downloaded file whichever later step
        // fails.
        m_download = *result.path;
        // The size first, so a download of the wrong length is never hashed.
        if (QFileInfo(m_download).size() != m_build.bytes) {
            finish(InstallError{Kind::checksumMismatch, {}});
            return;
        }
        // Hashing reads the whole file, so it runs on a worker with its own copy of the path.
        // Passing `this` to then brings the result back to this object's thread, where the members
        // may be touched.
        QtConcurrent::run([path = m_download] { return crypto::sha256HexOfFile(path); })
            .then(this, [this](const std::optional<QString>& digest) { verified(digest); });
    }

    void verified(const std::optional<QString>& digest)
    {
        // A file that couldn't be hashed counts as a mismatch. The comparison is case-sensitive,
        // so the pin has to be in the same letter case as the computed digest.
        if (!digest || *digest != m_build.sha256) {
            finish(InstallError{Kind::checksumMismatch, {}});
            return;
        }
        // Done only after the digest matched, so a failed or wrong download doesn't create the
        // managed folder.
        if (!AppPaths::ensureFolder(m_where.binDirectory)) {
            finish(InstallError{Kind::fileSystem, QStringLiteral("Couldn't create the folder “%1”.").arg(m_where.binDirectory)});
            return;
        }
        if (m_tool.payload == ManagedTool::Payload::binary) {
            validateAndPlace(m_download);
            return;
        }
        unzip();
    }

    void unzip()
    {
        QString error;
        const QString temp = AppPaths::privateTemp(&error);
        m_extractFolder = temp.isEmpty() ? QString()
                                         : temp + QLatin1Char('/') + QLatin1String(ToolInstaller::kExtractPrefix)
                + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // mkdir fails when the folder already exists, so the recursive removal in finish only ever
        // deletes a folder that this install made.
        if (m_extractFolder.isEmpty() || !QDir().mkdir(m_extractFolder)) {
            const QString folder = m_extractFolder;
            // Cleared because nothing was created, which keeps finish from removing anything at
            // that path. The copy is kept for the message.
            m_extractFolder.clear();
            finish(InstallError{Kind::fileSystem,
                                error.isEmpty() ? QStringLiteral("Couldn't create the folder “%1”.").arg(folder) : error});
            return;
        }
        auto* process = new QProcess(this);
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        // A process that fails to start never emits finished, so this is the only report of it. A
        // crash does emit finished and is handled there.
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                finish(InstallError{Kind::extractionFailed, {}});
        });
        connect(process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit || exitCode != 0) {
                finish(InstallError{Kind::extractionFailed, {}});
                return;
            }
            // The executable must lie at the archive's top level under the tool's id. unzip
            // succeeding doesn't prove that it does.
            const QString executable = m_extractFolder + QLatin1Char('/') + m_tool.id;
            if (!isRegularFile(executable)) {
                finish(InstallError{Kind::extractionFailed, {}});
                return;
            }
            validateAndPlace(executable);
        });
        // The -o option overwrites without asking, as standard input is the null device and no
        // prompt could be answered. The arguments go to unzip without a shell, so blanks in the
        // paths need no quoting.
        process->start(QStringLiteral("/usr/bin/unzip"),
                       {QStringLiteral("-o"), QStringLiteral("-q"), m_download, QStringLiteral("-d"), m_extractFolder});
    }

    void validateAndPlace(const QString& executable)
    {
        // A cheap check of size and leading bytes before anything is placed. With ffmpeg's minimum
        // of 10'000'000, a 5'000'000-byte file is refused even if it starts as an ELF file.
        QFile file(executable);
        if (!file.open(QIODevice::ReadOnly)) {
            finish(InstallError{Kind::validationFailed, {}});
            return;
        }
        if (!ToolInstaller::isPlausibleBinary(file.read(4), file.size(), m_tool.minBytes)) {
            finish(InstallError{Kind::validationFailed, {}});
            return;
        }
        file.close();
        // Blocks for the staged copy's version probe.
        const auto placementError = ToolPin::place(executable, m_tool.id, m_where.binDirectory, m_build, m_tool);
        // A copy that failed verification gets its own message naming the tool. Other placement
        // errors pass on their own text.
        if (!placementError) {
            finish(std::nullopt);
        } else if (placementError->kind == ToolPin::PlacementError::Kind::verificationFailed) {
            finish(InstallError{Kind::unusable, m_tool.displayName});
        } else {
            finish(InstallError{Kind::installFailed, placementError->description()});
        }
    }

    // The single way out for success and failure alike. Temporary files go first, then the entry
    // in running(), then the answers are queued, so by the time a callback runs the cleanup has
    // been attempted and the key is free for a new install.
    void finish(const std::optional<InstallError>& error)
    {
        if (m_finished)
            return;
        m_finished = true;
        if (!m_extractFolder.isEmpty())
            QDir(m_extractFolder).removeRecursively();
        if (!m_download.isEmpty())
            QFile::remove(m_download);
        // Without this, a later request would join an install whose waiters were already taken and
        // would never be answered.
        running().remove(m_key);
        // Moved out of the object because the queued call below may run after the object is
        // deleted. The lambda holds its own copy.
        const auto waiters = std::move(m_waiters);
        // Deletion is deferred because finish can be running inside a signal of the child
        // QProcess, which would be destroyed along with this object.
        deleteLater();
        // Delivered from the event loop, never from inside install() itself.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [waiters, error] {
                // Checked at delivery, as a context can disappear between queuing and this call.
                for (const Waiter& waiter : waiters)
                    if (waiter.done && waiter.present())
                        waiter.done(error);
            },
            Qt::QueuedConnection);
    }

    const ManagedTool m_tool;
    const ToolInstaller::LocateContext m_where;
    const QString m_key;
    ToolCatalog::PinnedBuild m_build;
    QList<Waiter> m_waiters;
    QString m_download;
    QString m_extractFolder;
    bool m_finished = false;
};

} // namespace

QString ToolInstaller::InstallError::description() const
{
    switch (kind) {
    case Kind::downloadFailed:
        return QStringLiteral("Download failed: ") + detail;
    case Kind::installFailed:
        return QStringLiteral("Couldn't install: ") + detail;
    case Kind::unusable:
        return detail + QStringLiteral(" downloaded but wouldn't run on this computer — removed rather than left broken.");
    case Kind::badURL:
        return QStringLiteral("The download source is misconfigured.");
    case Kind::extractionFailed:
        return QStringLiteral("Couldn't unpack the download.");
    case Kind::validationFailed:
        return QStringLiteral("The download doesn't look like the real tool — not installed.");
    case Kind::checksumMismatch:
        return QStringLiteral("The download didn't match the expected build (checksum) — not installed.");
    case Kind::fileSystem:
        return detail;
    }
    return detail;
}

bool ToolInstaller::isPlausibleBinary(const QByteArray& head, qint64 sizeBytes, qint64 minBytes)
{
    // The minimum of four bytes holds even when minBytes is 0, and a head longer than four bytes
    // is judged by its first four.
    return sizeBytes >= minBytes && sizeBytes >= 4 && head.size() >= 4 && head.left(4) == QByteArray(kElfMagic, 4);
}

void ToolInstaller::install(const ManagedTool& tool, InstallProgress progress, InstallCompletion done, QObject* context)
{
    install(tool, LocateContext::current(), std::move(progress), std::move(done), context);
}

void ToolInstaller::install(const ManagedTool& tool, const LocateContext& where, InstallProgress progress,
                            InstallCompletion done, QObject* context)
{
    // The folder is part of the key, so the same tool can be installed into two folders at once,
    // while a second request for the same folder joins the first. A joining request's own `tool`
    // and `where` are not used further.
    const QString key = where.binDirectory + QLatin1Char('/') + tool.id;
    if (Installation* runningInstall = running().value(key)) {
        runningInstall->addWaiter(std::move(progress), std::move(done), context);
        return;
    }
    auto* installation = new Installation(tool, where, key);
    // The waiter must be added before start, which can finish at once on a missing or refused
    // address and takes the list of waiters as it does. The object needs no owner here because
    // finish schedules its deletion.
    installation->addWaiter(std::move(progress), std::move(done), context);
    installation->start();
}

} // namespace varnel
