#include "editor/EditorThumbnails.h"

#include "editor/EditorClipThumb.h"
#include "editor/EditorWorkers.h"
#include "library/AudioDecodeTier.h"
#include "library/SecureModeState.h"
#include "library/VaultWorkFolder.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/MediaInputGuard.h"
#include "mediatools/ToolChildren.h"
#include "mediatools/ToolInstaller.h"
#include "mediatools/ToolProvisioning.h"
#include "mediatools/ToolSetupModel.h"
#include "platform/AppPaths.h"
#include "platform/PrivateWorkFolder.h"
#include "platform/PathIdentity.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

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
    QProcess* process = nullptr;
};

EditorThumbnails::Services EditorThumbnails::Services::system()
{
    Services services;
    services.findFfmpeg = [] { return ToolProvisioning::usableURL(QStringLiteral("ffmpeg")); };
    services.convertedCopy = [](const QString& path) {
        return ConvertedCopyStore::existingCopy(path, QStringLiteral("mp4"));
    };
    services.nativeFrame = EditorClipThumb::nativeFrame;
    services.frameFolder = [](const QString& path) -> QString {
        if (const auto vault = VaultWorkFolder::vaultHolding(path))
            return VaultWorkFolder::make(*vault, {}, nullptr);
        const SecureModeState& secure = SecureModeState::shared();
        if (secure.isActive() && isPathInsideAny(path, secure.roots()))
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
        if (!run->process)
            continue;
        run->process->disconnect(this);
        run->process->kill();
        run->process->waitForFinished();
        QFile::remove(run->output);
    }
    // A native frame under way is abandoned: its answer finds this object gone.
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
        // Its frame file is deleted once the process has exited.
        if (run->process)
            run->process->kill();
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
    // A converted copy lies beside the source, whose disk may not answer: it is looked for on
    // a worker.
    editor_workers::run(
        this, [lookup = m_services.convertedCopy, path] { return lookup ? lookup(path) : std::optional<QString>(); },
        [this, run](const std::optional<QString>& copy) {
            if (run->dropped)
                finish(run, {});
            else if (copy)
                startNative(run, *copy);
            else
                startFfmpeg(run);
        });
}

void EditorThumbnails::startNative(const std::shared_ptr<Run>& run, const QString& source)
{
    editor_workers::run(
        this, [source, frame = m_services.nativeFrame] { return frame ? frame(source) : QImage(); },
        [this, run](const QImage& image) { finish(run, image); });
}

void EditorThumbnails::startFfmpeg(const std::shared_ptr<Run>& run)
{
    const auto tool = ffmpeg();
    const QString folder = m_services.frameFolder ? m_services.frameFolder(run->path) : QString();
    if (!tool || folder.isEmpty()) {
        // Ended from the event loop, as every other request is.
        QMetaObject::invokeMethod(this, [this, run] { finish(run, {}); }, Qt::QueuedConnection);
        return;
    }
    run->ffmpeg = *tool;
    run->output = EditorClipThumb::frameFilePath(folder);
    runAttempt(run);
}

void EditorThumbnails::runAttempt(const std::shared_ptr<Run>& run)
{
    // The input guard checks the file and names its demuxer first; ffmpeg then reads the file
    // that was checked, by its descriptor. A file the guard refuses gets no frame.
    const QStringList arguments =
        EditorClipThumb::extractArguments(EditorClipThumb::seekValues().at(run->attempt), run->path, run->output);
    editor_workers::run(
        this,
        [arguments]() -> std::optional<MediaInputGuard::Checked> {
            const std::optional<QString> ffprobe = ToolInstaller::locate(QStringLiteral("ffprobe"));
            return ffprobe ? MediaInputGuard::pinnedBlocking(*ffprobe, arguments) : std::nullopt;
        },
        [this, run](const std::optional<MediaInputGuard::Checked>& checked) {
            if (!checked || run->dropped) {
                attemptEnded(run, false, true);
                return;
            }
            startProcess(run, *checked);
        });
}

void EditorThumbnails::startProcess(const std::shared_ptr<Run>& run, const MediaInputGuard::Checked& checked)
{
    // The frame is the user's alone: ffmpeg writes into the file made here and keeps its mode.
    const int frame = ::open(QFile::encodeName(run->output).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (frame < 0) {
        attemptEnded(run, false, true);
        return;
    }
    ::close(frame);
    auto* process = new QProcess(this);
    run->process = process;
    process->setProgram(run->ffmpeg);
    process->setArguments(checked.arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The checked input is held until the child has started; it reads its own copy.
    tool_children::prepare(*process, checked.inputs);

    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, process, [run, process] {
        run->timedOut = true;
        process->kill();
    });
    connect(process, &QProcess::finished, this, [this, run, process, limit](int exitCode, QProcess::ExitStatus status) {
        limit->stop();
        process->deleteLater();
        run->process = nullptr;
        // An attempt that wrote nothing leaves the made file empty.
        attemptEnded(run, status == QProcess::NormalExit && exitCode == 0 && QFileInfo(run->output).size() > 0, false);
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
}

void EditorThumbnails::attemptEnded(const std::shared_ptr<Run>& run, bool wroteFrame, bool last)
{
    if (!last && !run->dropped && !wroteFrame && !run->timedOut
        && run->attempt + 1 < EditorClipThumb::seekValues().size()) {
        ++run->attempt;
        runAttempt(run); // "-y" overwrites whatever the first attempt left
        return;
    }
    QImage image;
    if (wroteFrame && !run->dropped) {
        QFile file(run->output);
        if (file.open(QIODevice::ReadOnly))
            image = QImage::fromData(file.readAll());
    }
    QFile::remove(run->output);
    finish(run, image);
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
