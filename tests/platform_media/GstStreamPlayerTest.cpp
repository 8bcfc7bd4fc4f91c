#include "platform/media/GstStreamPlayer.h"

#include "BusMessageCounter.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace varnel::media {
namespace {

// The title of each metadata block, given the block's index and the number of blocks.
using IcyTitles = std::function<QByteArray(qsizetype block, qsizetype blocks)>;

// The title changes from the first to the second half of the blocks.
QByteArray twoSongs(qsizetype block, qsizetype blocks)
{
    return block < blocks / 2 ? "First Song" : "Second Song";
}

// An ICY stream: the MP3 bytes with a metadata block after every `interval` bytes.
QByteArray icyResponse(const QByteArray& mp3, int interval, const IcyTitles& titleOf = twoSongs)
{
    QByteArray body;
    const qsizetype blocks = mp3.size() / interval;
    for (qsizetype block = 0; block < blocks; ++block) {
        body += mp3.mid(block * interval, interval);
        QByteArray meta = "StreamTitle='" + titleOf(block, blocks) + "';";
        meta.append(QByteArray((16 - meta.size() % 16) % 16, '\0'));
        body += char(meta.size() / 16);
        body += meta;
    }
    return "ICY 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name: Test\r\nicy-metaint: " + QByteArray::number(interval)
         + "\r\n\r\n" + body;
}

// A LocalHttpServer on a thread of its own. A live HLS stream needs one: seeking it, and stopping
// it, wait on the demuxer fetching the list again, which blocks the calling (test) thread; a
// server there could not answer until the fetch timed out after 10 s, and GStreamer 1.22's
// download helper can touch a freed request when a list fetch fails (heap corruption).
class ServerOnItsOwnThread {
public:
    explicit ServerOnItsOwnThread(test::LocalHttpServer::Responder respond)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context, [&] { m_server = std::make_unique<test::LocalHttpServer>(std::move(respond)); },
            Qt::BlockingQueuedConnection);
    }
    ~ServerOnItsOwnThread()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString url(const QString& target) const { return m_server->url(target); }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<test::LocalHttpServer> m_server;
};

class GstStreamPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new test::TempDir;
        // No ID3 tag: the only titles are the stream's own.
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=8", "-c:a", "libmp3lame",
                                     "-b:a", "128k", "-id3v2_version", "0", "-write_id3v1", "0", "-write_xing", "0",
                                     s_dir->file("tone.mp3")}));
        s_mp3 = test::readFile(s_dir->file("tone.mp3"));
        ASSERT_FALSE(s_mp3.isEmpty());
        // A finite stream: one second, served with its length.
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=550:duration=1", "-c:a", "libmp3lame",
                                     "-b:a", "128k", s_dir->file("short.mp3")}));
        s_shortMp3 = test::readFile(s_dir->file("short.mp3"));
        ASSERT_FALSE(s_shortMp3.isEmpty());
        // A live HLS stream: one-second segments and a list without an end.
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=8", "-c:a", "aac", "-f", "hls",
                                     "-hls_time", "1", "-hls_list_size", "0", "-hls_flags", "omit_endlist",
                                     "-hls_segment_filename", s_dir->file("seg%d.ts"), s_dir->file("live.m3u8")}));
    }

    // Serves the HLS files of the suite's folder by name; the list's query is ignored.
    static QByteArray hlsFile(const QByteArray& target)
    {
        const QString name = QString::fromUtf8(target.split('?').first().mid(1));
        const QByteArray body = test::readFile(s_dir->file(name));
        if (body.isEmpty())
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return test::LocalHttpServer::ok(body, name.endsWith(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
    }
    static void TearDownTestSuite() { delete std::exchange(s_dir, nullptr); }

    static GstStreamPlayer::Options silent() { return GstStreamPlayer::Options{.silentAudio = true}; }

    static test::TempDir* s_dir;
    static QByteArray s_mp3;
    static QByteArray s_shortMp3;
};

test::TempDir* GstStreamPlayerTest::s_dir = nullptr;
QByteArray GstStreamPlayerTest::s_mp3;
QByteArray GstStreamPlayerTest::s_shortMp3;

TEST_F(GstStreamPlayerTest, PlaysAnIcyStreamAndAnnouncesItsTitlesInTurn)
{
    test::LocalHttpServer server([](const QByteArray&) { return icyResponse(s_mp3, 8192); });
    GstStreamPlayer player(silent());
    QSignalSpy ready(&player, &StreamPlayer::ready);
    QSignalSpy titles(&player, &StreamPlayer::titleChanged);
    QSignalSpy failed(&player, &StreamPlayer::failed);
    player.play(QUrl(server.url("/stream.mp3")));
    ASSERT_TRUE(test::waitFor([&] { return titles.size() >= 2 || !failed.isEmpty(); }));
    ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(titles.at(0).first().toString(), "First Song");
    EXPECT_EQ(titles.at(1).first().toString(), "Second Song");
    EXPECT_TRUE(player.isEqualizerActive());
}

TEST_F(GstStreamPlayerTest, FreesEveryBusMessageOfAStreamWithFastTitles)
{
    // A new title every 16 bytes: about a thousand tag messages a second.
    test::LocalHttpServer server([](const QByteArray&) {
        return icyResponse(s_mp3, 16, [](qsizetype block, qsizetype) { return "Song " + QByteArray::number(block); });
    });
    test::BusMessageCounter messages;
    {
        GstStreamPlayer player(silent());
        QSignalSpy titles(&player, &StreamPlayer::titleChanged);
        QSignalSpy failed(&player, &StreamPlayer::failed);
        player.play(QUrl(server.url("/stream.mp3")));
        ASSERT_TRUE(test::waitFor([&] { return titles.size() >= 300 || !failed.isEmpty(); }));
        ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
    }
    // The player stops its pipeline as it goes: no message is in flight any more.
    EXPECT_GE(messages.made(), 300u);
    EXPECT_EQ(messages.alive(), 0u);
}

TEST_F(GstStreamPlayerTest, AFiniteStreamEndsOnceAndResumingPlaysItAgain)
{
    test::LocalHttpServer server([](const QByteArray&) { return test::LocalHttpServer::ok(s_shortMp3, "audio/mpeg"); });
    GstStreamPlayer player(silent());
    QSignalSpy ready(&player, &StreamPlayer::ready);
    QSignalSpy ended(&player, &StreamPlayer::ended);
    QSignalSpy failed(&player, &StreamPlayer::failed);
    player.play(QUrl(server.url("/short.mp3")));
    ASSERT_TRUE(test::waitFor([&] { return !ended.isEmpty() || !failed.isEmpty(); }));
    ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(ended.size(), 1);
    EXPECT_TRUE(player.isEqualizerActive());

    // The finished pipeline starts from the beginning: it opens and ends once more.
    player.resume();
    ASSERT_TRUE(test::waitFor([&] { return ended.size() == 2 || !failed.isEmpty(); }));
    ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
    EXPECT_EQ(ready.size(), 2);
    EXPECT_GE(server.requests().size(), 2);
}

TEST_F(GstStreamPlayerTest, ReportsAMissingStreamAndARefusedConnection)
{
    test::LocalHttpServer server([](const QByteArray&) {
        return QByteArray("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    });
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusedPort = closed.serverPort();
    closed.close();

    for (const QString& url : {server.url("/gone.mp3"), QStringLiteral("http://127.0.0.1:%1/a.mp3").arg(refusedPort)}) {
        GstStreamPlayer player(silent());
        QSignalSpy failed(&player, &StreamPlayer::failed);
        player.play(QUrl(url));
        ASSERT_TRUE(test::waitFor([&] { return !failed.isEmpty(); })) << url.toStdString();
        EXPECT_FALSE(failed.first().first().toString().isEmpty());
        EXPECT_NE(failed.first().first().toString(), "Internal data stream error.");
        EXPECT_FALSE(player.isEqualizerActive());
    }
}

TEST_F(GstStreamPlayerTest, PlaysALiveHlsStreamAndJumpsToItsLiveEdge)
{
    ServerOnItsOwnThread server(&GstStreamPlayerTest::hlsFile);
    GstStreamPlayer player(silent());
    QSignalSpy ready(&player, &StreamPlayer::ready);
    QSignalSpy failed(&player, &StreamPlayer::failed);
    QSignalSpy equalizer(&player, &StreamPlayer::equalizerActiveChanged);
    player.play(QUrl(server.url("/live.m3u8?id=1")));
    // The equaliser can come alive before the pipeline reports ready: wait for both.
    ASSERT_TRUE(test::waitFor([&] { return (!equalizer.isEmpty() && !ready.isEmpty()) || !failed.isEmpty(); }));
    ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString();
    EXPECT_EQ(ready.size(), 1);
    EXPECT_TRUE(player.isEqualizerActive());
    player.pause();
    player.seekToLiveEdge();
    player.resume();
    EXPECT_TRUE(failed.isEmpty());
}

} // namespace
} // namespace varnel::media
