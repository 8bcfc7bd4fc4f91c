// "/hls" over loopback with a fake ffmpeg that records its arguments and writes a playlist
// (and a fake ffprobe that names the container), and with the real tools over generated media
// and a crafted playlist.
#include "MediaServerFixture.h"

#include "mediatools/ToolChildren.h"
#include "server/HLSSession.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace varnel::test {
namespace {

class Streaming : public MediaServerFixture {
protected:
    void SetUp() override
    {
        streams = temp.file("streams");
        tools = temp.file("tools");
        QDir().mkpath(tools);
        // Records its pid and arguments (each written aside and moved in whole, so a waiting
        // test never reads half a record), writes the playlist into the folder of its last
        // argument, then waits to be ended, as a long conversion would.
        fakeFfmpeg = writeScript(tools, "ffmpeg",
                                 "echo $$ > \"" + temp.file("pid.tmp") + "\"; mv \"" + temp.file("pid.tmp") + "\" \""
                                     + temp.file("ffmpeg.pid") + "\"\n"
                                 "for last; do :; done\n"
                                 "printf '%s\\n' \"$@\" > \"" + temp.file("arguments.tmp") + "\"; mv \"" + temp.file("arguments.tmp")
                                     + "\" \"" + temp.file("arguments.txt") + "\"\n"
                                 "printf '#EXTM3U\\n' > \"$last\"\n"
                                 "exec sleep 300\n");
        // Names the container by the file's first bytes (it is read through its descriptor,
        // whose name says nothing), as ffprobe would for real media.
        fakeFfprobe = writeScript(tools, "ffprobe",
                                  "for last; do :; done\n"
                                  "case \"$(head -c 4 \"$last\")\" in flac) echo flac ;; *) echo matroska,webm ;; esac\n");
        options.streamFolder = streams;
        options.sources.locateFfmpeg = [this] { return ffmpeg; };
        options.sources.locateFfprobe = [this] { return std::optional(fakeFfprobe); };
        temp.write("media/film.mkv", "mkv");
        temp.write("media/album.flac", "flac");
        temp.write("media/clip.mp4", "mp4");
        temp.write("media/notes.txt", "txt");
        ffmpeg = fakeFfmpeg;
        start();
        cookie = pair();
    }

    ServerAnswer hls(const QString& path, const QString& extra = {}, const QByteArray& headers = {})
    {
        return get(port(), "/hls?path=" + QString::fromLatin1(QUrl::toPercentEncoding(path)) + extra, cookie, headers);
    }
    // The pid of the fake ffmpeg started last; removes its record so the next start is seen.
    qint64 takeFfmpegPid()
    {
        const QString file = temp.file("ffmpeg.pid");
        if (!waitFor([&] { return QFile::exists(file); }))
            return 0;
        const qint64 pid = QString::fromUtf8(readFile(file)).trimmed().toLongLong();
        QFile::remove(file);
        return pid;
    }
    QStringList recordedArguments()
    {
        waitFor([&] { return QFile::exists(temp.file("arguments.txt")); });
        return QString::fromUtf8(readFile(temp.file("arguments.txt"))).split(u'\n', Qt::SkipEmptyParts);
    }

    QString streams;
    QString tools;
    QString fakeFfmpeg;
    QString fakeFfprobe;
    std::optional<QString> ffmpeg;
    QString cookie;
};

TEST_F(Streaming, StartsAConversionAndServesItsPlaylist)
{
    const ServerAnswer answer = hls(media + "/film.mkv", "&t=95");
    ASSERT_EQ(answer.status, 302);
    const QString location = answer.header("Location");
    ASSERT_TRUE(QRegularExpression("^/hls/[0-9a-f]{8}-[0-9a-f]{3}/index\\.m3u8$").match(location).hasMatch())
        << location.toStdString();
    const QStringList arguments = recordedArguments();
    // ffmpeg reads the file the server opened, by its descriptor, not by its name.
    EXPECT_EQ(arguments.mid(0, 9), QStringList({"-y", "-nostdin", "-ss", "95.000", "-protocol_whitelist", "file", "-f",
                                                "matroska", "-i"}));
    EXPECT_TRUE(QRegularExpression("^/dev/fd/[0-9]+$").match(arguments.value(9)).hasMatch())
        << arguments.value(9).toStdString();
    EXPECT_TRUE(arguments.join(' ').contains("-c:v libx264 -preset veryfast -b:v 3500k -force_key_frames expr:gte(t,n_forced*6) "
                                             "-vf scale=-2:'2*trunc(min(720,ih)/2)'"));
    EXPECT_TRUE(arguments.join(' ').contains("-hls_flags independent_segments"));

    ASSERT_TRUE(waitFor([&] { return get(port(), location, cookie).status == 200; }));
    const ServerAnswer playlist = get(port(), location, cookie);
    EXPECT_EQ(playlist.header("Content-Type"), "application/vnd.apple.mpegurl");
    EXPECT_EQ(playlist.body, "#EXTM3U\n");

    const QString id = location.section(u'/', 2, 2);
    // A file not written yet is "Converting…", asked again by the player; a name ffmpeg can't
    // have written (a "..", or a control byte that would cut the name short when it is opened)
    // and a path of the wrong shape are refused for good, as is a session that isn't there.
    struct Case {
        QString target;
        int status;
        QByteArray body;
    };
    const QString session = "/hls/" + id;
    const Case cases[] = {
        {session + "/seg0000.ts", 503, "Converting…"},
        {session + "/..", 404, "Session gone"},
        {session + "/a..b", 404, "Session gone"},
        {session + "/index.m3u8%00", 404, "Session gone"},
        {session + "/index.m3u8%00.ts", 404, "Session gone"},
        {session + "/index.m3u8%01", 404, "Session gone"},
        {session + "/index.m3u8%C2%85", 404, "Session gone"},
        {session + "/seg%0A0000.ts", 404, "Session gone"},
        {session, 404, "Session gone"},
        {session + "/index.m3u8/x", 404, "Session gone"},
        {"/hls/nosuchsession/index.m3u8", 404, "Session gone"},
    };
    for (const Case& c : cases) {
        const ServerAnswer answer = get(port(), c.target, cookie);
        EXPECT_EQ(answer.status, c.status) << c.target.toStdString();
        EXPECT_EQ(answer.body, c.body) << c.target.toStdString();
        EXPECT_EQ(answer.header("Content-Type"), "text/plain") << c.target.toStdString();
    }
    EXPECT_EQ(get(port(), location, cookie).status, 200); // the session lives on
}

// A stream of a folder that turns private stops answering at once: every request for its files
// checks its source, and a recheck (Secure Mode entered, a folder added, the vault mounted)
// ends it with its files.
TEST_F(Streaming, AStreamOfAFolderThatTurnsPrivateStops)
{
    temp.write("media/Private/clip.mkv", "mkv");
    QStringList excluded{vault};
    server->stop();
    options.sources.excludedRoots = [&excluded] { return excluded; };
    start();
    cookie = pair();

    for (const bool byRecheck : {false, true}) {
        excluded = QStringList{vault};
        const ServerAnswer answer = hls(media + "/Private/clip.mkv");
        ASSERT_EQ(answer.status, 302);
        const QString location = answer.header("Location");
        const QString id = location.section(u'/', 2, 2);
        ASSERT_TRUE(waitFor([&] { return get(port(), location, cookie).status == 200; }));
        const QString folder = streams + u'/' + id;
        ASSERT_TRUE(QFileInfo::exists(folder));

        excluded << media + "/Private";
        if (byRecheck) {
            server->recheckStreams();
            ASSERT_TRUE(waitFor([&] { return server->sessions().isEmpty(); }));
        }
        const ServerAnswer playlist = get(port(), location, cookie);
        EXPECT_EQ(playlist.status, 404) << byRecheck;
        EXPECT_EQ(playlist.body, "Session gone") << byRecheck;
        EXPECT_TRUE(server->sessions().isEmpty()) << byRecheck;
        EXPECT_FALSE(QFileInfo::exists(folder)) << byRecheck;
        EXPECT_EQ(hls(media + "/Private/clip.mkv").status, 404) << byRecheck;
    }
}

TEST_F(Streaming, StartTimesAndAudioArguments)
{
    for (const QString& t : {QString("&t=1"), QString("&t=0"), QString("&t=x"), QString("&t=nan"), QString("&t=inf"), QString()}) {
        QFile::remove(temp.file("arguments.txt"));
        ASSERT_EQ(hls(media + "/film.mkv", t).status, 302);
        EXPECT_FALSE(recordedArguments().contains("-ss")) << t.toStdString();
    }
    QFile::remove(temp.file("arguments.txt"));
    ASSERT_EQ(hls(media + "/album.flac", "&t=12.5").status, 302);
    const QString audio = recordedArguments().join(' ');
    EXPECT_TRUE(QRegularExpression("-ss 12\\.500 -protocol_whitelist file -f flac -i /dev/fd/[0-9]+ -vn -c:a aac -ac 2 -b:a 192k")
                    .match(audio)
                    .hasMatch())
        << audio.toStdString();
    EXPECT_FALSE(audio.contains("-hls_flags"));
}

TEST_F(Streaming, ANewStreamStopsTheLastOne)
{
    const QString first = hls(media + "/film.mkv").header("Location");
    ASSERT_EQ(server->sessions().size(), 1);
    const QString firstFolder = server->sessions().first()->directory();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(firstFolder + "/index.m3u8"); }));
    const QString second = hls(media + "/film.mkv").header("Location");
    EXPECT_NE(first, second);
    EXPECT_EQ(server->sessions().size(), 1);
    EXPECT_FALSE(QFile::exists(firstFolder));
    EXPECT_EQ(get(port(), first, cookie).body, "Session gone");
    server->stop();
    EXPECT_TRUE(server->sessions().isEmpty());
}

// The conversion leads a process group of its own and is listed for the kill at quit; a new
// stream and the server's stop end it without waiting for it.
TEST_F(Streaming, TheConversionIsAToolChildThatEndsWithItsStream)
{
    ASSERT_EQ(hls(media + "/film.mkv").status, 302);
    const qint64 first = takeFfmpegPid();
    ASSERT_GT(first, 0);
    EXPECT_EQ(::getpgid(pid_t(first)), pid_t(first));
    EXPECT_TRUE(waitFor([&] { return tool_children::isListed(first); }));

    ASSERT_EQ(hls(media + "/album.flac").status, 302);
    const qint64 second = takeFfmpegPid();
    ASSERT_GT(second, 0);
    EXPECT_TRUE(waitFor([&] { return processEnded(first) && !tool_children::isListed(first); }));
    EXPECT_TRUE(waitFor([&] { return tool_children::isListed(second); }));

    server->stop();
    EXPECT_TRUE(waitFor([&] { return processEnded(second) && !tool_children::isListed(second); }));
}

TEST_F(Streaming, AStreamNobodyAsksForStopsByItself)
{
    server.reset();
    options.streamIdleMs = 300;
    start();
    cookie = pair();
    // The session may be gone by the time the answer arrives: its folder is known by its id.
    const QString location = hls(media + "/film.mkv").header("Location");
    ASSERT_FALSE(location.isEmpty());
    const QString folder = streams + u'/' + location.section(u'/', 2, 2);
    ASSERT_TRUE(waitFor([&] { return server->sessions().isEmpty(); }));
    EXPECT_FALSE(QFile::exists(folder));
    EXPECT_EQ(get(port(), location, cookie).body, "Session gone");
}

TEST_F(Streaming, RefusalsRedirectsAndAMissingEngine)
{
    // A link followed from another site carries the cookie but starts nothing.
    EXPECT_EQ(hls(media + "/film.mkv", {}, "Sec-Fetch-Site: cross-site\r\n").status, 403);
    EXPECT_TRUE(server->sessions().isEmpty());

    EXPECT_EQ(hls(media + "/clip.mp4").status, 404);
    EXPECT_EQ(hls(media + "/notes.txt").status, 404);
    EXPECT_EQ(hls(outside + "/film.mkv").body, "Not available");
    EXPECT_EQ(get(port(), "/hls", cookie).status, 404);

    ffmpeg.reset();
    const ServerAnswer missing = hls(media + "/film.mkv");
    EXPECT_EQ(missing.status, 503);
    EXPECT_EQ(QString::fromUtf8(missing.body),
              "This file needs the ffmpeg engine — install it on the computer (status bar → Tools).");
    EXPECT_TRUE(server->sessions().isEmpty());
}

TEST_F(Streaming, AConvertedCopyRedirectsToTheFileRoute)
{
    temp.write("media/Ünïcode film.mkv", "x");
    server.reset();
    options.sources.convertedCopy = [&](const QString&) { return std::optional(temp.file("copy.mp4")); };
    start();
    cookie = pair();
    const ServerAnswer answer = hls(media + "/Ünïcode film.mkv");
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.header("Location"),
              "/file?path=" + QString::fromLatin1(QUrl::toPercentEncoding(media + "/Ünïcode film.mkv")));
    EXPECT_FALSE(answer.header("Location").contains(u' '));
    EXPECT_TRUE(server->sessions().isEmpty());
}

// A conversion that fails gives the player an answer it stops on, not "Converting…" for ever.
TEST_F(Streaming, AFailedConversionEndsTheStreamWithAFailure)
{
    ffmpeg = writeScript(tools, "failing-ffmpeg", "exit 1\n");
    const QString location = hls(media + "/film.mkv").header("Location");
    ASSERT_FALSE(location.isEmpty());
    ASSERT_TRUE(waitFor([&] { return get(port(), location, cookie).status != 503; }));
    const ServerAnswer answer = get(port(), location, cookie);
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, MediaServer::kConversionFailed);
    EXPECT_EQ(server->sessions().size(), 1); // until nobody asks for it
}

class StreamingReal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        ffprobe = QStandardPaths::findExecutable("ffprobe");
        if (ffmpeg.isEmpty() || ffprobe.isEmpty())
            GTEST_SKIP() << "no ffmpeg";
    }
    TempDir temp;
    QString ffmpeg;
    QString ffprobe;
};

// Both sides of the picture become even, whatever the source's size: yuv420p needs it.
TEST_F(StreamingReal, ConvertsShortVideosOfAnySizeIntoSegments)
{
    const std::pair<const char*, const char*> sources[] = {{"320x240", "libx264"}, {"319x241", "ffv1"}};
    for (const auto& [size, codec] : sources) {
        const QString source = temp.file(QString("clip-%1.mkv").arg(size));
        ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", QString("testsrc=duration=3:size=%1:rate=25").arg(size), "-f", "lavfi",
                               "-i", "sine=duration=3", "-c:v", codec, "-c:a", "aac", "-shortest", source}));
        const int descriptor = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        HLSSession session(source, std::make_shared<OpenedFile>(descriptor), 0, temp.file("streams"));
        session.start(ffmpeg, ffprobe);
        const QString playlist = session.directory() + "/index.m3u8";
        ASSERT_TRUE(waitFor([&] { return session.hasFailed() || readFile(playlist).contains("#EXT-X-ENDLIST"); }, 120000))
            << size;
        EXPECT_FALSE(session.hasFailed()) << size;
        EXPECT_TRUE(readFile(playlist).contains("seg0000.ts")) << size;
        EXPECT_TRUE(QFile::exists(session.directory() + "/seg0000.ts")) << size;
        session.stop();
        EXPECT_FALSE(QFile::exists(session.directory()));
    }
}

// A playlist named like a film, in a served folder, that names a file outside every served
// folder: ffmpeg would follow it, so the stream is refused and nothing of that file is sent.
TEST_F(Streaming, ACraftedPlaylistNamedLikeAFilmStreamsNothing)
{
    const QString realFfmpeg = QStandardPaths::findExecutable("ffmpeg");
    const QString realFfprobe = QStandardPaths::findExecutable("ffprobe");
    if (realFfmpeg.isEmpty() || realFfprobe.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    ffmpeg = realFfmpeg;
    fakeFfprobe = realFfprobe;
    const QString secret = outside + "/secret.ts";
    ASSERT_TRUE(makeMedia({"-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=25", "-c:v", "libx264", secret}));
    temp.write("media/holiday.mkv", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + secret.toUtf8()
                                        + "\n#EXT-X-ENDLIST\n");

    const QString location = hls(media + "/holiday.mkv").header("Location");
    ASSERT_FALSE(location.isEmpty());
    ASSERT_TRUE(waitFor([&] { return get(port(), location, cookie).status != 503; }, 120000));
    const ServerAnswer playlist = get(port(), location, cookie);
    EXPECT_EQ(playlist.status, 500);
    EXPECT_EQ(playlist.body, MediaServer::kConversionFailed);
    EXPECT_EQ(get(port(), location.section(u'/', 0, 2) + "/seg0000.ts", cookie).status, 500);
}

} // namespace
} // namespace varnel::test
