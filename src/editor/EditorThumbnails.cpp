#include "editor/EditorThumbnails.h"

#include "editor/EditorClipThumb.h"
#include "editor/EditorWorkers.h"
#include "library/AudioDecodeTier.h"
#include "library/VaultWorkFolder.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/MediaInputGuard.h"
#include "mediatools/ToolChildren.h"
#include "mediatools/ToolInstaller.h"
#include "mediatools/ToolProvisioning.h"
#include "mediatools/ToolSetupModel.h"
#include "platform/AppPaths.h"
#include "platform/PathIdentity.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/ReleasableProcess.h"
#include "platform/UnjoinedPool.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <atomic>

#include <fcntl.h>
#include <unistd.h>

namespace varnel {

struct EditorThumbnails::Run {
    QString path;
    bool dropped = false;
    // The ffmpeg route only.
    QString ffmpeg;
    QString output;
    int attempt = 0;
    bool timedOut = false;
    ReleasableProcess* process = nullptr;
    // Set when this object goes: a worker that makes the frame file afterwards deletes it.
    std::atomic<bool> abandoned = false;
};

namespace {

// A killed ffmpeg that hasn't ended this long after the kill is held by a disk that stopped
// answering: it is let go of, and its place given to the next request.
constexpr int kReleaseDelayMs = 5000;

// Frame files lie beside private media (a vault's work folder) whose disk may stop answering:
// they are made, read and deleted off the main thread. Deletions run on a pool nobody waits
// for, so one that hangs never holds closing the editor or quitting.
void removeFrameFileOff(const QString& path)
{
    if (path.isEmpty())
        return;
    static unjoined_pool::Pool* const removals = unjoined_pool::make(QStringLiteral("editor-frame-removal"), 2);
    removals->start([path] { QFile::remove(path); });
}

} // namespace

EditorThumbnails::Services EditorThumbnails::Services::system()
{
    Services services;
    services.findFfmpeg = [] { return ToolProvisioning::usableURL(QStringLiteral("ffmpeg")); };
    services.convertedCopy = [](const QString& path) {
        return ConvertedCopyStore::existingCopy(path, QStringLiteral("mp4"));
    };
    services.nativeFrame = EditorClipThumb::nativeFrame;
    // On a worker: Secure Mode's state is the copy taken on the main thread with the request.
    services.frameFolder = [](const VaultWorkFolder::SecurePlaces& secure, const QString& path) -> QString {
        if (const auto vault = VaultWorkFolder::vaultHolding(secure, path))
            return VaultWorkFolder::make(secure, *vault, {}, nullptr);
        if (isPathInsideAny(path, secure.roots()))
            return PrivateWorkFolder::path();
        return AppPaths::privateTemp();
    };
    services.tools = &ToolSetupModel::shared();
    return services;
}

EditorThumbnails::EditorThumbnails(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services))
{
    if (m_services.tools)
        connect(m_services.tools, &ToolSetupModel::rowsChanged, this, &EditorThumbnails::toolsChanged);
}

EditorThumbnails::~EditorThumbnails()
{
    for (const auto& run : std::as_const(m_runs)) {
        run->abandoned = true;
        if (run->process) {
            // Killed and let go of, never waited for: one held by a stopped disk can't die yet.
            run->process->disconnect(this);
            delete std::exchange(run->process, nullptr);
        }
        removeFrameFileOff(run->output);
    }
    // A native frame or a lookup under way is abandoned: its answer finds this object gone.
}

void EditorThumbnails::request(const QString& path)
{
    if (!decode_tier::isVideoFile(path) || m_made.contains(path) || m_waiting.contains(path) || runFor(path))
        return;
    m_waiting.append(path);
    startWaiting();
}

std::optional<QImage> EditorThumbnails::thumbnail(const QString& path) const
{
    const auto made = m_made.constFind(path);
    if (made == m_made.constEnd())
        return std::nullopt;
    return *made;
}

void EditorThumbnails::drop(const QString& path)
{
    m_waiting.removeAll(path);
    m_made.remove(path);
    if (const auto run = runFor(path)) {
        run->dropped = true;
        // Its frame file is deleted once the process has exited (or been let go of).
        if (run->process)
            killAndLetGo(run);
    }
}

std::shared_ptr<EditorThumbnails::Run> EditorThumbnails::runFor(const QString& path) const
{
    for (const auto& run : m_runs) {
        if (!run->dropped && run->path == path)
            return run;
    }
    return nullptr;
}

void EditorThumbnails::startWaiting()
{
    while (m_runs.size() < kMaxRuns && !m_waiting.isEmpty())
        start(m_waiting.takeFirst());
}

void EditorThumbnails::start(const QString& path)
{
    auto run = std::make_shared<Run>();
    run->path = path;
    m_runs.append(run);
    if (decode_tier::forPath(path) == AudioDecodeTier::videoNative) {
        startNative(run, path);
        return;
    }
    // The converted copy lies beside the file and the frame folder may lie in a vault: both are
    // looked for on a worker, as the file's disk may not answer.
    struct Where {
        std::optional<QString> copy;
        QString frameFolder;
    };
    editor_workers::run(
        this,
        [path, convertedCopy = m_services.convertedCopy, frameFolder = m_services.frameFolder,
         secure = VaultWorkFolder::SecurePlaces::now()] {
            Where where;
            where.copy = convertedCopy ? convertedCopy(path) : std::nullopt;
            if (!where.copy && frameFolder)
                where.frameFolder = frameFolder(secure, path);
            return where;
        },
        [this, run](const Where& where) {
            if (where.copy && !run->dropped)
                startNative(run, *where.copy);
            else
                startFfmpeg(run, where.frameFolder);
        });
}

void EditorThumbnails::startNative(const std::shared_ptr<Run>& run, const QString& source)
{
    editor_workers::run(
        this, [source, frame = m_services.nativeFrame] { return frame ? frame(source) : QImage(); },
        [this, run](const QImage& image) { finish(run, image); });
}

void EditorThumbnails::startFfmpeg(const std::shared_ptr<Run>& run, const QString& frameFolder)
{
    const auto tool = run->dropped ? std::nullopt : ffmpeg();
    if (!tool || frameFolder.isEmpty()) {
        finish(run, {});
        return;
    }
    run->ffmpeg = *tool;
    run->output = EditorClipThumb::frameFilePath(frameFolder);
    runAttempt(run);
}

void EditorThumbnails::runAttempt(const std::shared_ptr<Run>& run)
{
    // The input guard checks the file and names its demuxer first; ffmpeg then reads the file
    // that was checked, by its descriptor. A file the guard refuses gets no frame, as does one
    // whose check didn't answer within the stall limit (its disk stopped answering): the check
    // is left to its own worker and this run's place goes to the next request. The frame is
    // the user's alone: ffmpeg writes into the file made here and keeps its mode.
    const QStringList arguments =
        EditorClipThumb::extractArguments(EditorClipThumb::seekValues().at(run->attempt), run->path, run->output);
    editor_workers::run(
        this,
        [arguments, run]() -> std::optional<MediaInputGuard::Checked> {
            const std::optional<QString> ffprobe = ToolInstaller::locate(QStringLiteral("ffprobe"));
            std::optional<MediaInputGuard::Checked> checked =
                ffprobe ? MediaInputGuard::pinnedBlocking(*ffprobe, arguments) : std::nullopt;
            if (!checked)
                return std::nullopt;
            const QByteArray output = QFile::encodeName(run->output);
            const int frame = ::open(output.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (frame >= 0)
                ::close(frame);
            if (frame >= 0 && run->abandoned)
                ::unlink(output.constData()); // its owner went meanwhile: no one else will
            if (frame < 0 || run->abandoned) {
                checked->inputs.clear(); // closed here, on the worker
                return std::nullopt;
            }
            return checked;
        },
        [this, run](std::optional<MediaInputGuard::Checked> checked) {
            if (!checked || run->dropped) {
                if (checked)
                    letGoOff(std::move(checked->inputs));
                attemptEnded(run, false, true);
                return;
            }
            startProcess(run, std::move(*checked));
        });
}

void EditorThumbnails::startProcess(const std::shared_ptr<Run>& run, MediaInputGuard::Checked checked)
{
    auto* process = new ReleasableProcess(this);
    run->process = process;
    process->setProgram(run->ffmpeg);
    process->setArguments(checked.arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    tool_children::prepare(*process, checked.inputs);

    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [this, run] {
        run->timedOut = true;
        killAndLetGo(run);
    });
    connect(process, &QProcess::finished, this, [this, run, process, limit](int exitCode, QProcess::ExitStatus status) {
        limit->stop();
        process->deleteLater();
        run->process = nullptr;
        attemptEnded(run, status == QProcess::NormalExit && exitCode == 0, false);
    });
    connect(process, &QProcess::errorOccurred, this, [this, run, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash or kill also ends in finished
        process->deleteLater();
        run->process = nullptr;
        attemptEnded(run, false, true);
    });
    limit->start(m_services.runLimitMs);
    process->start();
    // The child holds its own copies once started; ours close on a worker, as a close of a
    // file on a disk that stopped answering waits for the disk.
    letGoOff(std::move(checked.inputs));
}

void EditorThumbnails::killAndLetGo(const std::shared_ptr<Run>& run)
{
    ReleasableProcess* process = run->process;
    process->kill();
    QTimer::singleShot(kReleaseDelayMs, process, [this, run, process] {
        if (run->process != process)
            return;
        process->disconnect(this);
        process->release();
        process->deleteLater();
        run->process = nullptr;
        attemptEnded(run, false, true);
    });
}

void EditorThumbnails::attemptEnded(const std::shared_ptr<Run>& run, bool ranWell, bool last)
{
    // Whether ffmpeg wrote a frame, and the frame, are read on a worker; the file goes unless a
    // second attempt writes it again ("-y" overwrites whatever the first attempt left).
    const bool mayRetry = !last && !run->dropped && !run->timedOut && run->attempt + 1 < EditorClipThumb::seekValues().size();
    struct Outcome {
        bool retry = false;
        QImage image;
    };
    editor_workers::run(
        this,
        [output = run->output, ranWell, mayRetry, dropped = run->dropped] {
            Outcome outcome;
            const bool wroteFrame = ranWell && !output.isEmpty() && QFileInfo(output).size() > 0;
            outcome.retry = mayRetry && !wroteFrame;
            if (outcome.retry)
                return outcome;
            if (wroteFrame && !dropped) {
                QFile file(output);
                if (file.open(QIODevice::ReadOnly))
                    outcome.image = QImage::fromData(file.readAll());
            }
            if (!output.isEmpty())
                QFile::remove(output);
            return outcome;
        },
        [this, run](const Outcome& outcome) {
            if (outcome.retry && !run->dropped) {
                ++run->attempt;
                runAttempt(run);
                return;
            }
            if (outcome.retry)
                removeFrameFileOff(run->output);
            finish(run, outcome.image);
        });
}

void EditorThumbnails::finish(const std::shared_ptr<Run>& run, const QImage& image)
{
    m_runs.removeOne(run);
    if (!run->dropped) {
        m_made.insert(run->path, image);
        emit thumbnailReady(run->path);
    }
    startWaiting();
}

std::optional<QString> EditorThumbnails::ffmpeg()
{
    if (!m_ffmpeg)
        m_ffmpeg = m_services.findFfmpeg ? m_services.findFfmpeg() : std::nullopt;
    return *m_ffmpeg;
}

// A tool installed or repaired: look again, and let rows left without a frame ask again.
void EditorThumbnails::toolsChanged()
{
    m_ffmpeg.reset();
    for (auto made = m_made.begin(); made != m_made.end();) {
        if (made->isNull())
            made = m_made.erase(made);
        else
            ++made;
    }
}

} // namespace varnel
