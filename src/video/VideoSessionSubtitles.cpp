// SubRip files beside the video, the choice among them, and the cue at the current time.
#include "video/VideoSession.h"

#include "library/PathOrder.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace varnel {
namespace {

// The file's name without its last extension, lower-cased.
QString lowerBaseName(const QString& name)
{
    return QFileInfo(name).completeBaseName().toLower();
}

// UTF-8, else ISO Latin-1 (which decodes any bytes).
QString decodedSubtitleText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace

void VideoSession::discoverSubtitles(const QString& videoPath, const std::optional<QString>& extractedSubtitles)
{
    const QFileInfo video(videoPath);
    const QString base = lowerBaseName(video.fileName());
    QStringList names;
    for (const QString& name : video.dir().entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (QFileInfo(name).suffix().toLower() == QLatin1String("srt") && lowerBaseName(name).startsWith(base))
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
    if (!m_selectedSubtitle) {
        m_cues = {};
        m_currentCueText.reset();
        return;
    }
    QFile file(*m_selectedSubtitle);
    if (!file.open(QIODevice::ReadOnly)) {
        m_cues = {};
        m_currentCueText.reset();
        return;
    }
    m_cues = SubtitleCue::parse(decodedSubtitleText(file.readAll()));
}

} // namespace varnel
