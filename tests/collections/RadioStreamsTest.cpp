/*
 * Plays real streams through RadioPlayer and GStreamer to check the radio's status, title and stop
 * behaviour. The suite encodes its clips once; a server owned by each test hands them out through
 * respond(), which picks an ICY stream, a finite file, an HLS file or a 404 by path. A test starts
 * one or two stations and then waits on the radio's state, because playback runs on its own time.
 */
#include "collections/RadioPlayer.h"

#include "platform/UserDefaults.h"
#include "platform/media/GstStreamPlayer.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

// An ICY stream whose every metadata block announces `title`.
QByteArray icyStream(const QByteArray& mp3, const QByteArray& title)
{
    constexpr int kInterval = 4096;
    QByteArray meta = "StreamTitle='" + title + "';";
    // The length byte before a block counts units of 16 bytes, so the text is padded with zeros.
    // For "First Station Song" it is 33 bytes long, gets 15 zeros and becomes 48, announced as 3.
    meta.append(QByteArray((16 - meta.size() % 16) % 16, '\0'));
    QByteArray body;
    // A block must follow after exactly kInterval bytes of sound, as the icy-metaint header
    // promises, or the player would take sound for metadata. A last piece shorter than kInterval
    // is dropped.
    for (qsizetype at = 0; at + kInterval <= mp3.size(); at += kInterval)
        body += mp3.mid(at, kInterval) + char(meta.size() / 16) + meta;
    return "ICY 200 OK\r\nContent-Type: audio/mpeg\r\nicy-metaint: " + QByteArray::number(kInterval) + "\r\n\r\n" + body;
}

// The radio over GStreamer's stream player (sound into a clocked fakesink) and streams served
// on 127.0.0.1.
class RadioStreamsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new test::TempDir;
        // Written without ID3 tags, so a title seen in a test can come from the ICY blocks alone.
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=330:duration=6", "-c:a", "libmp3lame", "-b:a",
                                     "128k", "-id3v2_version", "0", "-write_id3v1", "0", s_dir->file("tone.mp3")}));
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=550:duration=1", "-c:a", "libmp3lame", "-b:a",
                                     "128k", s_dir->file("short.mp3")}));
        // omit_endlist leaves out the end marker, which makes players treat the list as live
        // although its segments are finite.
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=6", "-c:a", "aac", "-f", "hls",
                                     "-hls_time", "1", "-hls_list_size", "0", "-hls_flags", "omit_endlist",
                                     "-hls_segment_filename", s_dir->file("seg%d.ts"), s_dir->file("live.m3u8")}));
    }
    static void TearDownTestSuite() { delete std::exchange(s_dir, nullptr); }

    static QByteArray respond(const QByteArray& target)
    {
        // The query is cut off, so /live.m3u8?id=1 finds live.m3u8.
        const QByteArray path = target.split('?').first();
        if (path == "/first.mp3")
            return icyStream(test::readFile(s_dir->file("tone.mp3")), "First Station Song");
        if (path == "/second.mp3")
            return icyStream(test::readFile(s_dir->file("tone.mp3")), "Second Station Song");
        if (path == "/short.mp3") // a finite stream: a file with its length
            return test::LocalHttpServer::ok(test::readFile(s_dir->file("short.mp3")), "audio/mpeg");
        const QByteArray body = test::readFile(s_dir->file(QString::fromUtf8(path.mid(1))));
        if (body.isEmpty())
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return test::LocalHttpServer::ok(body, path.endsWith(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
    }

    void SetUp() override
    {
        RadioPlayer::Services services;
        services.makePlayer = [] {
            return std::make_unique<media::GstStreamPlayer>(media::GstStreamPlayer::Options{.silentAudio = true});
        };
        services.defaults = &defaults;
        services.appSupportFolder = dir.file(QStringLiteral("support"));
        radio = std::make_unique<RadioPlayer>(std::move(services));
    }
    RadioStation station(const QString& target, const QString& name)
    {
        return RadioStation::make(server.url(target), name);
    }
    bool waitForStatus(const QString& status)
    {
        // Also ends the wait once the radio stops playing, so a failed stream is reported at once
        // and not after the timeout; the second check then decides the result.
        return test::waitFor([&] { return radio->status() == status || !radio->isPlaying(); }) && radio->status() == status;
    }

    static test::TempDir* s_dir;
    test::TempDir dir;
    UserDefaults defaults{dir.file(QStringLiteral("defaults.json"))};
    test::LocalHttpServer server{&RadioStreamsTest::respond};
    // Declared last and so destroyed first, while the defaults it points to and the server it
    // reads from still exist.
    std::unique_ptr<RadioPlayer> radio;
};

test::TempDir* RadioStreamsTest::s_dir = nullptr;

TEST_F(RadioStreamsTest, ALiveListIsLivePausedAndLiveAgain)
{
    radio->play(station(QStringLiteral("/live.m3u8?id=1"), QStringLiteral("Live Station")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("Live"))) << radio->status().toStdString();
    ASSERT_TRUE(test::waitFor([&] { return radio->isEQActive(); }));
    radio->togglePlayPause();
    // No wait here: the status must change within togglePlayPause itself.
    EXPECT_EQ(radio->status(), "Paused");
    radio->togglePlayPause();
    EXPECT_EQ(radio->status(), "Live");
    EXPECT_TRUE(radio->isPlaying());
}

TEST_F(RadioStreamsTest, SwitchingFastShowsOnlyTheNewStationsTitle)
{
    radio->play(station(QStringLiteral("/first.mp3"), QStringLiteral("First")));
    radio->play(station(QStringLiteral("/second.mp3"), QStringLiteral("Second")));
    // The first title to show up is the one checked, so a late title from the abandoned first
    // stream would fail the test.
    ASSERT_TRUE(test::waitFor([&] { return radio->streamTitle().has_value() || !radio->isPlaying(); }));
    EXPECT_EQ(radio->streamTitle(), QStringLiteral("Second Station Song"));
    EXPECT_EQ(radio->status(), "Streaming");
}

TEST_F(RadioStreamsTest, AStreamThatEndsStopsTheRadioAndKeepsItsStation)
{
    const RadioStation finite = station(QStringLiteral("/short.mp3"), QStringLiteral("Short"));
    radio->play(finite);
    // play() must have set isPlaying before it returns, or this wait would end before the stream
    // had run.
    ASSERT_TRUE(test::waitFor([&] { return !radio->isPlaying(); }));
    EXPECT_FALSE(radio->hasStream()) << radio->status().toStdString();
    // The status keeps its last text after the end; hasStream() and isPlaying() are what tell that
    // the stream is gone.
    EXPECT_EQ(radio->status(), "Streaming");
    EXPECT_EQ(radio->station(), finite);
    EXPECT_FALSE(radio->isEQActive());
}

TEST_F(RadioStreamsTest, AMissingStreamFailsAndKeepsItsStation)
{
    const RadioStation gone = station(QStringLiteral("/gone.mp3"), QStringLiteral("Gone"));
    radio->play(gone);
    ASSERT_TRUE(test::waitFor([&] { return !radio->isPlaying(); }));
    EXPECT_FALSE(radio->status().isEmpty());
    EXPECT_NE(radio->status(), "Connecting…");
    EXPECT_EQ(radio->station(), gone);
}

} // namespace
} // namespace varnel
