// SubRip files beside the video, the choice among them, and the cue at the current time. The
// chosen file is read on a worker thread.
#include "video/VideoSession.h"

#include "library/PathOrder.h"
#include "platform/UnjoinedPool.h"
#include "platform/UserDefaults.h"
#include "video/SubtitleFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace varnel {
namespace {

// The file's name without its last extension, lower-cased.
QString lowerBaseName(const QString& name)
{
    return QFileInfo(name).completeBaseName().toLower();
}

} // namespace

void VideoSession::discoverSubtitles(const QString& videoPath, const std::optional<QString>& extractedSubtitles)
{
    const QFileInfo video(videoPath);
    const QString base = lowerBaseName(video.fileName());
    QStringList names;
    // Regular files only, of a size a subtitle file has: never a device, FIFO or socket.
    for (const QFileInfo& entry : video.dir().entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString name = entry.fileName();
        if (entry.suffix().toLower() == QLatin1String("srt") && lowerBaseName(name).startsWith(base)
            && subtitle_file::isOfferable(entry))
            names.append(name);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return path_order::plainLess(a, b); });
    QStringList files;
    for (const QString& name : names)
        files.append(video.dir().filePath(name));
    if (extractedSubtitles)
        files.append(*extractedSubtitles);
    m_subtitleFiles = files;

    const bool off = m_services.defaults && m_services.defaults->boolValue(QString::fromLatin1(video_keys::kSubtitlesOff));
    std::optional<QString> selected;
    if (!off) {
        auto pick = [&](auto rule) -> std::optional<QString> {
            const auto found = std::find_if(files.cbegin(), files.cend(), rule);
            return found != files.cend() ? std::optional(*found) : std::nullopt;
        };
        selected = pick([&](const QString& path) { return lowerBaseName(QFileInfo(path).fileName()) == base; });
        if (!selected)
            selected = pick([](const QString& path) { return QFileInfo(path).fileName().toLower().contains(QLatin1String(".en")); });
        if (!selected && !files.isEmpty())
            selected = files.first();
    }
    m_selectedSubtitle = selected;
    loadCues();
    emit changed();
}

void VideoSession::selectSubtitle(const std::optional<QString>& path)
{
    if (m_services.defaults)
        m_services.defaults->setBool(QString::fromLatin1(video_keys::kSubtitlesOff), !path.has_value());
    m_selectedSubtitle = path;
    loadCues();
    emit changed();
}

void VideoSession::addSubtitleFile(const QString& path)
{
    if (!m_subtitleFiles.contains(path))
        m_subtitleFiles.append(path);
    selectSubtitle(path);
}

void VideoSession::loadCues()
{
    // A read still under way belongs to the earlier selection: its cues are dropped.
    const quint64 generation = ++m_cuesGeneration;
    m_cues = {};
    if (!m_selectedSubtitle) {
        m_currentCueText.reset();
        return;
    }
    // Read and parsed off the main thread, on a worker nobody waits for at quit (the file may
    // lie on a disk that stopped answering); the next tick shows the cue at its time.
    static QThreadPool* const readers = unjoined_pool::make(QStringLiteral("subtitle-read"), 2);
    QtConcurrent::run(readers, [path = *m_selectedSubtitle] { return subtitle_file::readCues(path); })
        .then(this, [this, generation](const SubtitleCues& cues) {
            if (generation != m_cuesGeneration)
                return;
            m_cues = cues;
            emit changed();
        });
}

} // namespace varnel
