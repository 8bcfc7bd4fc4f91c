// SubRip files beside the video, the choice among them, and the cue at the current time. The
// video's folder is listed, and the chosen file read, on worker threads.
#include "video/VideoSession.h"

#include "platform/UnjoinedPool.h"
#include "platform/UserDefaults.h"
#include "video/SubtitleFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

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
    // Until the folder answers the video plays without subtitles; the list and the choice
    // follow with its answer, on the main thread.
    const quint64 generation = ++m_subtitleListingGeneration;
    m_isListingSubtitles = true;
    m_subtitleChosenWhileListing = false;
    m_subtitleFiles.clear();
    m_selectedSubtitle.reset();
    loadCues();

    // Listed on a worker nobody waits for at quit: the video's folder may lie on a disk that
    // stopped answering, and that must hold neither the window nor quitting. The answer always
    // comes through the main thread's event loop.
    static unjoined_pool::Pool* const listers = unjoined_pool::make(QStringLiteral("subtitle-listing"), 2);
    listers->start([self = QPointer<VideoSession>(this), generation, videoPath, extractedSubtitles] {
        const QStringList beside = subtitle_file::filesBeside(videoPath);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, videoPath, beside, extractedSubtitles] {
                if (self)
                    self->subtitlesListed(generation, videoPath, beside, extractedSubtitles);
            },
            Qt::QueuedConnection);
    });
}

void VideoSession::subtitlesListed(quint64 generation, const QString& videoPath, const QStringList& beside,
                                   const std::optional<QString>& extractedSubtitles)
{
    // An answer for an earlier player start, or for a video no longer loaded, is dropped.
    if (generation != m_subtitleListingGeneration)
        return;
    m_isListingSubtitles = false;
    if (!isLoaded(videoPath)) {
        emit changed();
        return;
    }
    QStringList files = beside;
    if (extractedSubtitles)
        files.append(*extractedSubtitles);
    // A file added while the folder was being listed stays offered.
    for (const QString& added : std::as_const(m_subtitleFiles)) {
        if (!files.contains(added))
            files.append(added);
    }
    m_subtitleFiles = files;
    // A choice the user made meanwhile stands.
    if (m_subtitleChosenWhileListing) {
        emit changed();
        return;
    }

    const QString base = lowerBaseName(QFileInfo(videoPath).fileName());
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
    m_subtitleChosenWhileListing = m_isListingSubtitles;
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
    static unjoined_pool::Pool* const readers = unjoined_pool::make(QStringLiteral("subtitle-read"), 2);
    readers->run([path = *m_selectedSubtitle] { return subtitle_file::readCues(path); })
        .then(this, [this, generation](const SubtitleCues& cues) {
            if (generation != m_cuesGeneration)
                return;
            m_cues = cues;
            emit changed();
        });
}

} // namespace varnel
