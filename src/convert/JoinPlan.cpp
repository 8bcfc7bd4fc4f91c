/*
 * Builds the two ffmpeg commands for joining files: one copies streams through the concat demuxer
 * and a list file, the other decodes every part and re-encodes through the concat filter.
 * streamsMatch compares the parts' stream formats. concatListText writes the list that
 * copyArguments names as its input, and inputPaths reads the same format back, so the quoting of
 * the two must change together. Paths have to pass fitsConcatList before they go into a list.
 */
#include "convert/JoinPlan.h"

#include "convert/BesideSource.h"

#include <algorithm>

namespace varnel::JoinPlan {

namespace {

// Inside single quotes the list format has no escape, so this closes the quote, adds a quote mark
// after a backslash and opens it again. "it's.mp4" is written as 'it'\''s.mp4'.
const QString kEscapedQuote = QStringLiteral("'\\''");
const QString kLineStart = QStringLiteral("file '");

} // namespace

QString outputURL(const QString& firstPart, bool isVideo)
{
    return besideSource(firstPart, QStringLiteral("joined"), isVideo ? QStringLiteral("mp4") : QStringLiteral("m4a"));
}

QString concatListText(const QStringList& parts)
{
    QString text;
    for (const QString& part : parts) {
        QString escaped = part;
        escaped.replace(QLatin1Char('\''), kEscapedQuote);
        text += kLineStart + escaped + QStringLiteral("'\n");
    }
    return text;
}

// Picture first, then the chosen sounds, the order in which the concat filter reads a segment.
// Input 1 with positions 0 and 2 gives "[1:v:0][1:a:0][1:a:2]".
QString filterInputs(int input, const QList<int>& positions)
{
    QString text = QStringLiteral("[%1:v:0]").arg(input);
    for (int position : positions)
        text += QStringLiteral("[%1:a:%2]").arg(input).arg(position);
    return text;
}

QStringList copyArguments(const QString& listPath, const QString& output, const VideoStreamAction& video,
                          AudioStreamAction audio, const std::optional<QList<int>>& kept)
{
    // "-safe 0" lets the list hold absolute paths, which the demuxer refuses by default. The
    // question mark in "0:v:0?" allows parts without a picture.
    QStringList arguments{"-y",   "-nostdin", "-fflags", "+genpts", "-f",  "concat",     "-safe", "0",
                          "-i",   listPath,   "-avoid_negative_ts",  "make_zero",          "-map",  "0:v:0?", "-sn"};
    // A missing list and an empty one mean the same here: keep all sound streams.
    if (kept && !kept->isEmpty()) {
        for (int position : *kept)
            arguments << "-map" << QStringLiteral("0:a:%1").arg(position);
    } else {
        arguments << "-map" << "0:a?";
    }
    switch (video.kind) {
    case VideoStreamAction::Kind::Copy:
        arguments << "-c:v" << "copy";
        if (video.tag)
            arguments << "-tag:v" << *video.tag;
        break;
    case VideoStreamAction::Kind::Transcode:
        arguments << "-c:v" << "libx264" << "-b:v" << "6000k" << "-pix_fmt" << "yuv420p";
        break;
    case VideoStreamAction::Kind::None: break;
    }
    switch (audio) {
    case AudioStreamAction::Copy: arguments << "-c:a" << "copy"; break;
    case AudioStreamAction::Transcode: arguments << "-c:a" << "aac" << "-ac" << "2" << "-b:a" << "192k"; break;
    case AudioStreamAction::None: break;
    }
    arguments << "-movflags" << "+faststart" << output;
    return arguments;
}

// Unlike the copy, this gives each part its own "-i". For video, every part must have a sound
// stream at each position used, since the graph names them all.
QStringList reencodeArguments(const QStringList& parts, bool isVideo, const QString& output, int defaultAudioCount,
                              const std::optional<QList<int>>& kept)
{
    QStringList arguments{"-y", "-nostdin"};
    for (const QString& part : parts)
        arguments << "-i" << part;
    const auto partCount = static_cast<int>(parts.size());
    if (isVideo) {
        QList<int> positions;
        if (kept && !kept->isEmpty()) {
            positions = *kept;
        } else {
            // At least one position is used, even for a count of 0.
            for (int k = 0; k < std::max(1, defaultAudioCount); ++k)
                positions.append(k);
        }
        QString graph;
        for (int i = 0; i < partCount; ++i)
            graph += filterInputs(i, positions);
        // Two parts with positions 0 and 1 end in "concat=n=2:v=1:a=2[v][a0][a1]".
        graph += QStringLiteral("concat=n=%1:v=1:a=%2[v]").arg(partCount).arg(positions.size());
        // Output labels count from 0 whatever the positions were: keeping 0 and 2 gives "[a0]" and
        // "[a1]". The "-map" loop below must use the same numbering.
        for (qsizetype j = 0; j < positions.size(); ++j)
            graph += QStringLiteral("[a%1]").arg(j);
        arguments << "-filter_complex" << graph << "-map" << "[v]";
        for (qsizetype j = 0; j < positions.size(); ++j)
            arguments << "-map" << QStringLiteral("[a%1]").arg(j);
        arguments << "-c:v" << "libx264" << "-b:v" << "6000k" << "-pix_fmt" << "yuv420p" << "-c:a" << "aac"
                  << "-b:a" << "192k" << "-movflags" << "+faststart";
    } else {
        QString graph;
        for (int i = 0; i < partCount; ++i)
            graph += QStringLiteral("[%1:a:0]").arg(i);
        graph += QStringLiteral("concat=n=%1:v=0:a=1[a]").arg(partCount);
        arguments << "-filter_complex" << graph << "-map" << "[a]" << "-c:a" << "aac" << "-b:a" << "256k";
    }
    arguments << output;
    return arguments;
}

// Comparing with the first part is enough, because equality carries over to the rest. An empty
// list gives false and a single part gives true.
bool streamsMatch(const QList<MediaStreams>& parts)
{
    if (parts.isEmpty())
        return false;
    const MediaStreams& first = parts.first();
    return std::all_of(parts.begin(), parts.end(), [&first](const MediaStreams& part) {
        return part.videoCodec == first.videoCodec && part.audioCodec == first.audioCodec &&
               part.pixelFormat == first.pixelFormat && part.audioChannels == first.audioChannels &&
               part.audioStreamCount == first.audioStreamCount;
    });
}

// Collects the files a command reads. With a list text, the list file's own path comes first,
// followed by the parts named in it.
QStringList inputPaths(const QStringList& arguments, const std::optional<QString>& listText)
{
    QStringList paths;
    // Stopping one short of the end keeps the look at the next argument in range when "-i" comes
    // last.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-i"))
            paths.append(arguments.at(i + 1));
    }
    if (!listText)
        return paths;
    const QStringList lines = listText->split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty() || !line.startsWith(kLineStart))
            continue;
        // Undoes concatListText: drops the opening, then the closing quote, and then restores the
        // quote marks inside the path.
        QString path = line.mid(kLineStart.size());
        path.chop(1);
        path.replace(kEscapedQuote, QStringLiteral("'"));
        paths.append(path);
    }
    return paths;
}

// The list holds one path per line and inputPaths splits it at line breaks, so a path containing
// one can't be written there.
bool fitsConcatList(const QString& path)
{
    return !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

} // namespace varnel::JoinPlan
