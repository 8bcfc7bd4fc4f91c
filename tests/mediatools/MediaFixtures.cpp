/*
 * Builds small media files by handing ffmpeg generated inputs, a two-second test picture and a
 * sine tone, with codec options. Each maker joins these argument lists and passes them to made(),
 * which adds the output path and turns the outcome into a path or an empty string.
 */
#include "MediaFixtures.h"

#include <QFile>

namespace varnel::test {
namespace {

const QStringList kPicture{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=128x96:rate=25:duration=2")};
const QStringList kTone{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2")};

// ffmpeg applies options to the next file named, so the output path has to come last.
QString made(const QString& path, const QStringList& arguments)
{
    return makeMedia(arguments + QStringList{path}) ? path : QString();
}

} // namespace

QString makeH264AacMp4(const QString& folder, const QString& name)
{
    // At 25 frames a second, -g 25 puts key frames at most one second apart, so the clip has more
    // than the one at its start.
    return made(folder + QLatin1Char('/') + name,
                kPicture + kTone
                    + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-shortest"});
}

QString makeMkvWithSubtitles(const QString& folder, const QString& name, const QByteArray& cues)
{
    // The name is fixed and the file stays, so a second call in the same folder overwrites the
    // first one's cues.
    const QString subtitles = folder + QStringLiteral("/fixture-subtitles.srt");
    QFile file(subtitles);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(cues.isEmpty() ? QByteArray("1\n00:00:00,000 --> 00:00:01,000\nHello there\n\n2\n00:00:01,000 --> "
                                           "00:00:02,000\nGoodbye\n")
                              : cues);
    file.close();
    // Inputs are numbered in argument order: picture 0, tone 1, subtitles 2. The maps depend on
    // it, so an input added before these shifts their numbers.
    return made(folder + QLatin1Char('/') + name,
                kPicture + kTone
                    + QStringList{"-i", subtitles, "-map", "0:v", "-map", "1:a", "-map", "2:s", "-c:v", "libx264",
                                  "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-c:s", "srt",
                                  "-metadata:s:a:0", "language=eng", "-metadata:s:s:0", "language=eng"});
}

QString makeMpeg4Avi(const QString& folder, const QString& name, const QString& size)
{
    const QStringList picture{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc=size=%1:rate=25:duration=2").arg(size)};
    return made(folder + QLatin1Char('/') + name,
                picture + kTone + QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame", "-shortest"});
}

QString makeTaggedOgg(const QString& folder, const QString& name)
{
    return made(folder + QLatin1Char('/') + name,
                kTone
                    + QStringList{"-c:a", "libvorbis", "-metadata", "title=Morning Tone", "-metadata", "artist=Lavfi",
                                  "-metadata", "album=Fixtures", "-metadata", "genre=Test"});
}

QString makeOpus(const QString& folder, const QString& name)
{
    // libopus doesn't take 44100 Hz, so ffmpeg resamples the tone on the way in.
    return made(folder + QLatin1Char('/') + name, kTone + QStringList{"-c:a", "libopus"});
}

} // namespace varnel::test
