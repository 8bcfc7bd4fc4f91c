#pragma once

#include "mediatools/MediaStreams.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// The pure builders of a join: its output name, its concat list, the stream-copy list and the
// re-encoding list, and which files a job reads. Kept audio streams are positions among a
// file's audio streams in ascending order; none means every stream (copy) or the default count
// (re-encode). Any thread.
namespace JoinPlan {

// "<first part's stem> (joined).mp4" (video) or ".m4a" beside the first part.
QString outputURL(const QString& firstPart, bool isVideo);
// One line per part: "file '" + the path with each ' written '\'' + "'\n".
QString concatListText(const QStringList& parts);
// "[i:v:0]" then "[i:a:k]" for each kept position.
QString filterInputs(int input, const QList<int>& positions);
QStringList copyArguments(const QString& listPath, const QString& output, const VideoStreamAction& video,
                          AudioStreamAction audio, const std::optional<QList<int>>& kept);
QStringList reencodeArguments(const QStringList& parts, bool isVideo, const QString& output, int defaultAudioCount,
                              const std::optional<QList<int>>& kept);
// Same video and audio codec, pixel format, channel count and audio stream count throughout;
// false for no parts.
bool streamsMatch(const QList<MediaStreams>& parts);
// Every argument after an "-i", then the paths named by the list text's "file '" lines.
QStringList inputPaths(const QStringList& arguments, const std::optional<QString>& listText);
// A path the concat demuxer can't read back from a list line (a line break would end it).
bool fitsConcatList(const QString& path);

} // namespace JoinPlan
} // namespace varnel
