#pragma once

#include "library/VaultWorkFolder.h"
#include "mediatools/MediaInputGuard.h"

#include <QHash>
#include <QList>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace varnel {

class ToolSetupModel;

// The small frames of the editor's file list. A row asks for its file's frame when it is
// shown (request), reads it when thumbnailReady names the file (thumbnail), and gives it up
// when the file leaves the list (drop). Videos the media framework plays get a frame at a
// third of their length; the others, without a converted copy, one from ffmpeg through a
// private temporary file (0600) that is deleted as soon as it has been read. Audio files never
// cost more than the extension lookup.
//
// At most kMaxRuns frames are made at once; later requests wait in the order they came. An
// ffmpeg run is killed after runLimitMs, and let go of when the kill hasn't ended it 5 s later
// (a file on a disk that stopped answering). Main thread only; the main thread never waits for
// a frame nor touches the file's disk: the converted-copy lookup, the frame folder, the frame
// file, native frames and the input's checks run on the editor's workers (EditorWorkers.h), and
// what is under way when this object goes is abandoned. An input check that makes no progress
// ends after the stall limit (MediaInputGuard), so a file on a disk that stopped answering holds
// its place no longer.
class EditorThumbnails : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRuns = 3;
    static constexpr int kRunLimitMs = 20000;

    struct Services {
        // A runnable ffmpeg; asked once until the tool rows change.
        std::function<std::optional<QString>()> findFfmpeg;
        // The converted mp4 copy of a file that needs converting, when there is one; run on a
        // worker thread (the copy lies beside the source).
        std::function<std::optional<QString>(const QString& path)> convertedCopy;
        // The frame a file plays natively; run on a worker thread.
        std::function<QImage(const QString& path)> nativeFrame;
        // The folder of ffmpeg's frame file of the file at `path`, by Secure Mode's places as
        // they were when the frame was asked for; empty when there is no private one. Run on a
        // worker thread (it may resolve the file's path and make a folder on its disk).
        std::function<QString(const VaultWorkFolder::SecurePlaces& secure, const QString& path)> frameFolder;
        // Whose rowsChanged makes the ffmpeg lookup run again; may be null.
        ToolSetupModel* tools = nullptr;
        int runLimitMs = kRunLimitMs;

        // ToolProvisioning, ConvertedCopyStore, FrameGrabber, ToolSetupModel::shared(), and
        // as the frame folder: for a file of the mounted vault the vault's work folder
        // (VaultWorkFolder), for another file of Secure Mode this process's private work
        // folder (PrivateWorkFolder), else AppPaths::privateTemp().
        static Services system();
    };

    explicit EditorThumbnails(Services services = Services::system(), QObject* parent = nullptr);
    ~EditorThumbnails() override;

    // Starts making the file's frame unless it is made, under way or waiting, or the file is
    // no video.
    void request(const QString& path);
    // The frame once made: an image, a null image when none could be made; nothing while it
    // is not made yet (or the file is no video).
    std::optional<QImage> thumbnail(const QString& path) const;
    // Forgets the file: a waiting request is dropped, a running ffmpeg killed, its frame
    // file deleted, and no thumbnailReady follows.
    void drop(const QString& path);
    // Frames being made now.
    int runningCount() const { return int(m_runs.size()); }

signals:
    // A request ended; thumbnail(path) holds the outcome.
    void thumbnailReady(const QString& path);

private:
    struct Run;

    void startWaiting();
    void start(const QString& path);
    void startNative(const std::shared_ptr<Run>& run, const QString& source);
    void startFfmpeg(const std::shared_ptr<Run>& run, const QString& frameFolder);
    void runAttempt(const std::shared_ptr<Run>& run);
    void startProcess(const std::shared_ptr<Run>& run, MediaInputGuard::Checked checked);
    // SIGKILL; one still running kReleaseDelayMs later is let go of and its run ended.
    void killAndLetGo(const std::shared_ptr<Run>& run);
    // `ranWell`: ffmpeg exited with 0. `last`: no second attempt (the input was refused or the
    // frame file can't be made).
    void attemptEnded(const std::shared_ptr<Run>& run, bool ranWell, bool last);
    void finish(const std::shared_ptr<Run>& run, const QImage& image);
    std::shared_ptr<Run> runFor(const QString& path) const;
    std::optional<QString> ffmpeg();
    void toolsChanged();

    Services m_services;
    QStringList m_waiting;
    // Every run until it ends, dropped ones too: a killed ffmpeg holds its place until it exits.
    QList<std::shared_ptr<Run>> m_runs;
    QHash<QString, QImage> m_made;
    // The ffmpeg lookup's answer, kept until the tool rows change.
    std::optional<std::optional<QString>> m_ffmpeg;
};

} // namespace varnel
