#include "shell/OpenedFileRouter.h"

#include "library/AudioDecodeTier.h"

#include <QDir>
#include <QUrl>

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
    if (m_accepted)
        openFile(path);
    else
        m_held.append(path);
}

void OpenedFileRouter::handOver(const QStringList& paths)
{
    for (const QString& path : paths)
        handOver(path);
}

void OpenedFileRouter::setAccepted(bool accepted)
{
    m_accepted = accepted;
    if (!accepted)
        return;
    const QStringList taken = std::exchange(m_held, {});
    for (const QString& path : taken)
        openFile(path);
}

void OpenedFileRouter::openFile(const QString& path)
{
    const AudioDecodeTier tier = decode_tier::forPath(path);
    if (tier == AudioDecodeTier::unsupported)
        return;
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
        if (argument.isEmpty() || argument.startsWith(u'-'))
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
        paths.append(QDir::cleanPath(base.absoluteFilePath(path)));
    }
    return paths;
}

} // namespace varnel
