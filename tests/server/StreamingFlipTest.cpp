// "/hls" over a link in a served folder that a thread keeps flipping between a video inside
// and a video outside every served folder: whatever the timing, what is streamed is the
// file the server opened and checked, so no frame of the outside video is ever sent.
#include "MediaServerFixture.h"

#include "support/TestTools.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace varnel::test {
namespace {

class StreamingFlip : public MediaServerFixture {
protected:
    void SetUp() override
    {
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
        if (ffmpeg.isEmpty() || ffprobe.isEmpty())
            GTEST_SKIP() << "no ffmpeg";
        options.streamFolder = temp.file("streams");
        options.sources.locateFfmpeg = [ffmpeg] { return std::optional(ffmpeg); };
        options.sources.locateFfprobe = [ffprobe] { return std::optional(ffprobe); };
        start();
        cookie = pair();
    }

    // A one-second video of one colour, small and quick to convert.
    static bool makeVideo(const QString& path, const QString& colour)
    {
        return makeMedia({"-f", "lavfi", "-i", "color=c=" + colour + ":s=64x48:r=10:d=1", "-c:v", "libx264", path});
    }

    // The first segment of the stream "/hls" starts for `path`; empty when the stream was
    // refused or failed.
    QByteArray firstSegment(const QString& path)
    {
        const ServerAnswer answer =
            get(port(), "/hls?path=" + QString::fromLatin1(QUrl::toPercentEncoding(path)), cookie);
        if (answer.status != 302)
            return {};
        const QString location = answer.header("Location");
        ServerAnswer playlist;
        const bool ended = waitFor([&] {
            playlist = get(port(), location, cookie);
            return playlist.status != 503 && (playlist.status != 200 || playlist.body.contains("#EXT-X-ENDLIST"));
        }, 120000);
        if (!ended || playlist.status != 200)
            return {};
        const ServerAnswer segment = get(port(), location.section(u'/', 0, 2) + "/seg0000.ts", cookie);
        return segment.status == 200 ? segment.body : QByteArray();
    }

    // The colour of every frame of `segments` (MPEG-TS joins by concatenation), one RGB
    // pixel each.
    QList<QByteArray> frameColours(const QByteArray& segments)
    {
        const QString file = temp.file("segments.ts");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(segments) != segments.size())
            return {};
        out.close();
        QProcess decode;
        decode.start(QStandardPaths::findExecutable("ffmpeg"),
                     {"-v", "error", "-nostdin", "-i", file, "-vf", "scale=1:1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        decode.waitForFinished(-1);
        const QByteArray pixels = decode.readAllStandardOutput();
        QList<QByteArray> colours;
        for (qsizetype at = 0; at + 3 <= pixels.size(); at += 3)
            colours.append(pixels.mid(at, 3));
        return colours;
    }

    static bool isRed(const QByteArray& pixel)
    {
        return pixel.size() == 3 && quint8(pixel[0]) > 180 && quint8(pixel[2]) < 80;
    }
    static bool isBlue(const QByteArray& pixel)
    {
        return pixel.size() == 3 && quint8(pixel[2]) > 180 && quint8(pixel[0]) < 80;
    }

    QString cookie;
};

TEST_F(StreamingFlip, ALinkFlippedToAVideoOutsideNeverStreamsIt)
{
    const QString inside = media + "/inside.mkv";
    const QString secret = outside + "/secret.mkv";
    ASSERT_TRUE(makeVideo(inside, "blue"));
    ASSERT_TRUE(makeVideo(secret, "red"));
    // The colours tell the two apart in a streamed frame.
    const QList<QByteArray> control = frameColours(firstSegment(inside));
    ASSERT_FALSE(control.isEmpty());
    ASSERT_TRUE(isBlue(control.first()));

    const QByteArray link = QFile::encodeName(media + "/flip.mkv");
    const QByteArray swap = QFile::encodeName(media + "/.flip.tmp");
    const QByteArray targets[] = {QFile::encodeName(inside), QFile::encodeName(secret)};
    ASSERT_EQ(::symlink(targets[0].constData(), link.constData()), 0);
    std::atomic<bool> flipping{true};
    std::thread flipper([&] {
        // A new link renamed over the old one: the name always exists and names one of the two.
        for (unsigned turn = 1; flipping; ++turn) {
            ::unlink(swap.constData());
            if (::symlink(targets[turn % 2].constData(), swap.constData()) == 0)
                ::rename(swap.constData(), link.constData());
        }
    });

    QByteArray streamed;
    for (int request = 0; request < 50; ++request)
        streamed += firstSegment(media + "/flip.mkv");
    flipping = false;
    flipper.join();
    int outsideFrames = 0;
    for (const QByteArray& colour : frameColours(streamed)) {
        if (isRed(colour))
            ++outsideFrames;
        else
            EXPECT_TRUE(isBlue(colour)) << colour.toHex().toStdString();
    }
    EXPECT_EQ(outsideFrames, 0);
}

} // namespace
} // namespace varnel::test
