/*
 * Guesses a search title from a file name. searchText drops the extension, turns separators into
 * spaces and keeps words until one is in the noiseWords set; if that leaves nothing, it falls back
 * to the name without its extension.
 */
#include "subtitles/OpenSubtitlesQuery.h"

#include <QStringList>

namespace varnel {

const QSet<QString>& OpenSubtitlesQuery::noiseWords()
{
    // Built on the first call and shared afterwards; entries must be lower case because the lookup
    // lowers the word.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word : {"2160p", "1080p", "720p", "480p", "4k", "uhd", "bluray", "brrip", "bdrip",
                                 "webrip", "web", "webdl", "web-dl", "hdtv", "dvdrip", "hdrip", "camrip", "x264",
                                 "x265", "h264", "h265", "hevc", "avc", "yify", "yts", "rarbg", "aac", "ac3", "dts",
                                 "10bit"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

QString OpenSubtitlesQuery::searchText(const QString& fileName)
{
    // A leading dot starts a hidden name, not an extension (".hidden" stays whole).
    const qsizetype lastDot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString bare = lastDot > 0 ? fileName.left(lastDot) : fileName;

    QString spaced = bare;
    for (QChar& c : spaced) {
        if (c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-'))
            c = QLatin1Char(' ');
    }
    QStringList kept;
    for (const QString& word : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Stops instead of skipping, so what follows the first noise word is lost too:
        // "Some.Film.2019.1080p.x264-GRP.mkv" gives "Some Film 2019".
        if (noiseWords().contains(word.toLower()))
            break;
        kept.append(word);
    }
    // Tabs are not split on, so a kept word may still begin or end with one.
    QString title = kept.join(QLatin1Char(' '));
    // Only spaces and tabs are trimmed here.
    qsizetype start = 0;
    qsizetype end = title.size();
    while (start < end && (title[start] == QLatin1Char(' ') || title[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (title[end - 1] == QLatin1Char(' ') || title[end - 1] == QLatin1Char('\t')))
        --end;
    title = title.mid(start, end - start);
    return title.isEmpty() ? bare : title;
}

} // namespace varnel
