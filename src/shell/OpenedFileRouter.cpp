/*
 * Takes file paths, holds them until the legal documents are accepted, then opens them in order as
 * audio or video. Paths move from m_held to m_opening, and openNextBatch() takes a limited number
 * on each turn of the event loop so that a long list does not block the window. A separate
 * function turns command-line arguments into the absolute paths.
 */
#include "shell/OpenedFileRouter.h"

#include "library/AudioDecodeTier.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace varnel {

OpenedFileRouter::OpenedFileRouter(OpenedFileLibrary& library, OpenedFilePlayer& player, OpenedFileVideoSession& video,
    MainWindowPresenter& window, bool accepted, QObject* parent)
    : QObject(parent)
    , m_library(library)
    , m_player(player)
    , m_video(video)
    , m_window(window)
    , m_accepted(accepted)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

void OpenedFileRouter::handOver(const QString& path)
{
    handOver(QStringList{path});
}

void OpenedFileRouter::handOver(const QStringList& paths)
{
    if (m_accepted)
        queueForOpening(paths);
    else
        m_held += paths;
}

void OpenedFileRouter::setAccepted(bool accepted)
{
    m_accepted = accepted;
    if (!accepted)
        return;
    // Emptying m_held as it is read keeps a second acceptance from opening the same files again.
    queueForOpening(std::exchange(m_held, {}));
}

void OpenedFileRouter::queueForOpening(const QStringList& paths)
{
    m_opening += paths;
    // Files already waiting keep their turn: a later batch opens the new ones after them.
    if (!m_batchScheduled)
        openNextBatch();
}

void OpenedFileRouter::openNextBatch()
{
    m_batchScheduled = false;
    const QStringList batch = m_opening.first(std::min(kBatchSize, m_opening.size()));
    // Removed before any file opens, so a call that arrives meanwhile cannot take the same paths.
    // With a batch size of 5, for example, 12 paths would go as 5, 5 and 2.
    m_opening.remove(0, batch.size());
    for (const QString& path : batch)
        openFile(path);
    if (m_opening.isEmpty())
        return;
    m_batchScheduled = true;
    QTimer::singleShot(0, this, &OpenedFileRouter::openNextBatch);
}

void OpenedFileRouter::openFile(const QString& path)
{
    const AudioDecodeTier tier = decode_tier::forPath(path);
    // An unsupported file is dropped without a message and does not bring up the window.
    if (tier == AudioDecodeTier::unsupported)
        return;
    // A file outside the library still plays, as a track made from its path and the current time.
    const Track track = m_library.trackAtPath(path).value_or(standaloneTrack(path, m_clock()));
    if (decode_tier::isAudio(tier))
        m_player.playOnly(track);
    else
        m_video.open(track);
    m_window.showMainWindow();
}

QStringList openedFilePaths(const QStringList& arguments, const QString& workingDirectory)
{
    QStringList paths;
    const QDir base(workingDirectory);
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        QString path = argument;
        if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            const QUrl url(argument);
            if (!url.isLocalFile())
                continue;
            path = url.toLocalFile();
        } else if (argument.contains(QLatin1String("://"))) {
            continue; // http:// and the like: not a file
        }
        // An absolute path ignores the base; "../b.mp3" from "/m/a" becomes "/m/b.mp3". Order and
        // duplicates are kept, and existence is not checked.
        paths.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    return paths;
}

} // namespace varnel
