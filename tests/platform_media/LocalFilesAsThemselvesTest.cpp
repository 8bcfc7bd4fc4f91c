// What the GStreamer readers of local files are handed that isn't media: special files under
// media names (a FIFO, links to /dev/zero and /dev/urandom), lists that name other media (an
// HLS media list, an HLS master list, a DASH manifest, an ffconcat list, an HLS list naming a
// FIFO), and movies whose media are elsewhere (reference movies naming a path, a file:// URL,
// an http address, one with its movie box compressed, and a movie whose samples are in another
// file, plain and with its movie box compressed). Every reader refuses each of them at once, no picture or sound of the video the lists
// name comes through, no reader opens the file the movies name or connects to the address
// they name. Also a damaged file and one with nothing playable, which end the player in its
// failed state.
#include "platform/audio/GstAudioFile.h"
#include "platform/media/FrameGrabber.h"
#include "platform/media/GstPlayer.h"
#include "platform/media/LocalMediaInput.h"
#include "platform/media/MediaFacts.h"

#include "support/MovieFixtures.h"
#include "support/HostileInputs.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace varnel::media {
namespace {

// Far beyond a refusal, which takes no time; a reader that waits or follows never gets there.
constexpr int kHangLimitMs = 20000;

// A TCP listener on 127.0.0.1 that never answers; the kernel still completes and queues every
// connection made to it, so sawConnection() finds one made at any time before it is asked.
class SilentListener {
public:
    SilentListener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_socket, 16) != 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    int port() const { return m_port; }
    bool sawConnection()
    {
        const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return false;
        ::close(connection);
        return true;
    }

private:
    int m_socket = -1;
    int m_port = 0;
};

// Frees whoever blocks opening one of `fifos` once kHangLimitMs has passed (opening the write
// end and closing it again ends their wait), so a reader that blocks fails the test instead of
// hanging it. rescued() tells whether anyone had to be freed.
class FifoRescue {
public:
    explicit FifoRescue(QStringList fifos)
        : m_thread([this, fifos = std::move(fifos)] {
            std::unique_lock lock(m_mutex);
            if (m_stop.wait_for(lock, std::chrono::milliseconds(kHangLimitMs), [this] { return m_done; }))
                return;
            while (!m_done) {
                for (const QString& fifo : fifos) {
                    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (writer >= 0) {
                        m_rescued = true;
                        ::close(writer);
                    }
                }
                m_stop.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; });
            }
        })
    {
    }
    ~FifoRescue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_stop.notify_all();
        m_thread.join();
    }
    bool rescued() const { return m_rescued; }

private:
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_done = false;
    std::atomic<bool> m_rescued = false;
    std::thread m_thread;
};

// The inputs each reader gets: 3 special files, 5 lists, 6 movies whose media are elsewhere.
constexpr int kInputCount = 14;

bool isMovieElsewhere(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name.startsWith(QLatin1String("reference")) || name.startsWith(QLatin1String("linked"));
}

bool isRed(const QImage& image)
{
    const QRgb pixel = image.pixel(image.width() / 2, image.height() / 2);
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

// One set of inputs per extension, made once for the suite beside the video the lists name: a
// red picture with a tone, outside the inputs' folders.
class LocalFilesAsThemselves : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new test::TempDir;
        s_listener = new SilentListener;
        ASSERT_GT(s_listener->port(), 0);
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "color=c=red:size=64x48:rate=10:duration=2", "-f", "lavfi", "-i",
                                     "sine=duration=2", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", "-f", "mpegts",
                                     outsideVideo()}));
        FrameGrabber check;
        ASSERT_TRUE(check.open(outsideVideo()));
        ASSERT_TRUE(isRed(check.frameAt(0.5)));
        ASSERT_EQ(::mkfifo(QFile::encodeName(namedFifo()).constData(), 0600), 0);
        s_referenced = new test::FifoOpenWatch(s_dir->file(QStringLiteral("referenced.mp4")));
        ASSERT_TRUE(s_referenced->isValid());
        const QString linkedSource = s_dir->file(QStringLiteral("linked-source.mp4"));
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "color=c=red:size=64x48:rate=10:duration=1", "-f", "lavfi", "-i",
                                     "sine=duration=1", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", linkedSource}));
        s_linkedMovie = new QByteArray(test::movies::linkedMovie(test::readFile(linkedSource), referenced()));
    }
    static void TearDownTestSuite()
    {
        delete std::exchange(s_linkedMovie, nullptr);
        delete std::exchange(s_referenced, nullptr);
        delete std::exchange(s_listener, nullptr);
        delete std::exchange(s_dir, nullptr);
    }

    static QString outsideVideo() { return s_dir->file(QStringLiteral("outside.ts")); }
    static QString namedFifo() { return s_dir->file(QStringLiteral("segment.ts")); }
    static QByteArray address() { return "http://127.0.0.1:" + QByteArray::number(s_listener->port()); }
    // The file the movies name: a FIFO that notes any reader.
    static QByteArray referenced() { return QFile::encodeName(s_referenced->path()); }
    static bool referencedWasOpened() { return s_referenced->wasOpened(); }

    // The inputs named "<kind>.<extension>", in a folder of their own for each reader.
    static QStringList inputs(const QString& reader, const QString& extension)
    {
        const QString folder = reader + u'-' + extension;
        QDir().mkpath(s_dir->file(folder));
        QStringList paths = test::makeNonRegularFiles(s_dir->file(folder), extension);
        const QByteArray mediaList = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + QFile::encodeName(outsideVideo())
            + "\n#EXTINF:2.0,\n" + address() + "/segment.ts\n#EXT-X-ENDLIST\n";
        const QByteArray masterList = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000,RESOLUTION=64x48\n" + address()
            + "/variant.m3u8\n";
        const QByteArray dashManifest =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" mediaPresentationDuration=\"PT2S\""
            " minBufferTime=\"PT1S\" profiles=\"urn:mpeg:dash:profile:isoff-live:2011\">\n"
            " <BaseURL>" + address() + "/</BaseURL>\n"
            " <Period><AdaptationSet mimeType=\"video/mp4\" segmentAlignment=\"true\">\n"
            "  <Representation id=\"v\" codecs=\"mp4v.20.9\" width=\"64\" height=\"48\" bandwidth=\"100000\">\n"
            "   <SegmentTemplate initialization=\"init.mp4\" media=\"$Number$.m4s\" startNumber=\"1\" duration=\"2\""
            " timescale=\"1\"/>\n"
            "  </Representation>\n"
            " </AdaptationSet></Period>\n"
            "</MPD>\n";
        const std::pair<const char*, QByteArray> lists[] = {
            {"hls", mediaList},
            {"master", masterList},
            {"dash", dashManifest},
            {"ffconcat", test::ffconcatListNaming(outsideVideo())},
            {"hls-fifo", test::hlsListNaming(namedFifo())},
            {"reference", test::movies::referenceMovie(referenced())},
            {"reference-url", test::movies::referenceMovie("file://" + referenced(), "qt  ")},
            {"reference-http", test::movies::referenceMovie(address() + "/red.mp4")},
            {"reference-compressed", test::movies::compressedReferenceMovie(referenced())},
            {"linked", *s_linkedMovie},
            {"linked-compressed", test::movies::compressedMovie(*s_linkedMovie)},
        };
        for (const auto& [kind, text] : lists)
            paths << s_dir->write(folder + u'/' + QLatin1String(kind) + u'.' + extension, text);
        return paths;
    }

    // Every FIFO a reader of the inputs could block on.
    static QStringList fifos(const QStringList& inputs) { return {inputs.first(), namedFifo()}; }

    static test::TempDir* s_dir;
    static SilentListener* s_listener;
    static test::FifoOpenWatch* s_referenced;
    static QByteArray* s_linkedMovie;
};

test::TempDir* LocalFilesAsThemselves::s_dir = nullptr;
SilentListener* LocalFilesAsThemselves::s_listener = nullptr;
test::FifoOpenWatch* LocalFilesAsThemselves::s_referenced = nullptr;
QByteArray* LocalFilesAsThemselves::s_linkedMovie = nullptr;

// The video player: each input fails (the failure comes as a signal, also for a file refused
// before playbin sees it), shows no picture, and stays paused when asked to play.
TEST_F(LocalFilesAsThemselves, ThePlayerFailsAndStaysPaused)
{
    for (const QString& extension : {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mkv"), QStringLiteral("avi")}) {
        const QStringList paths = inputs(QStringLiteral("player"), extension);
        ASSERT_EQ(paths.size(), kInputCount);
        FifoRescue rescue(fifos(paths));
        for (const QString& path : paths) {
            SCOPED_TRACE(path.toStdString());
            GstPlayer player(GstPlayer::Options{.silentAudio = true});
            QSignalSpy failed(&player, &Player::failed);
            player.setSource(path);
            player.play();
            ASSERT_TRUE(test::waitFor([&] { return !failed.isEmpty(); }));
            EXPECT_FALSE(failed.first().at(0).toString().isEmpty());
            if (isMovieElsewhere(path)) {
                EXPECT_EQ(failed.first().at(0).toString().toStdString(), local_input::kReferenceRefused);
            }
            player.play();
            EXPECT_EQ(player.rate(), 0);
            EXPECT_TRUE(player.frames().latest().isNull());
            EXPECT_EQ(player.naturalSize(), std::nullopt);
        }
        EXPECT_FALSE(rescue.rescued()) << "a load waited on a FIFO";
    }
    EXPECT_FALSE(s_listener->sawConnection());
    EXPECT_FALSE(referencedWasOpened());
}

// Thumbnails and the decode check: no frame, no answer, no facts.
TEST_F(LocalFilesAsThemselves, FramesDecodeChecksAndFactsGiveNothing)
{
    for (const QString& extension : {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mkv"), QStringLiteral("avi"),
                                     QStringLiteral("m4a"), QStringLiteral("aac")}) {
        const QStringList paths = inputs(QStringLiteral("frames"), extension);
        ASSERT_EQ(paths.size(), kInputCount);
        FifoRescue rescue(fifos(paths));
        const bool video = extension != QLatin1String("m4a") && extension != QLatin1String("aac");
        for (const QString& path : paths) {
            SCOPED_TRACE(path.toStdString());
            struct Answers {
                bool opened = true;
                QString error;
                QImage frame;
                bool decodes = true;
                std::optional<bool> videoDecodes = true;
                MediaFacts facts{-1, {}};
            };
            auto answers = std::make_shared<Answers>();
            ASSERT_TRUE(test::endsWithin([path, video, answers] {
                if (video) {
                    FrameGrabber grabber;
                    answers->opened = grabber.open(path, &answers->error);
                    answers->frame = grabber.frameAt(0.5);
                    answers->decodes = canDecodeVideo(path);
                    answers->videoDecodes = videoDecodes(path);
                }
                answers->facts = MediaFacts::discover(path);
            }, kHangLimitMs));
            if (video) {
                EXPECT_FALSE(answers->opened);
                EXPECT_FALSE(answers->error.isEmpty());
                if (isMovieElsewhere(path)) {
                    EXPECT_EQ(answers->error.toStdString(), local_input::kReferenceRefused);
                }
                EXPECT_TRUE(answers->frame.isNull());
                EXPECT_FALSE(answers->decodes);
                EXPECT_EQ(answers->videoDecodes, std::nullopt);
            }
            EXPECT_EQ(answers->facts, MediaFacts{});
        }
        EXPECT_FALSE(rescue.rescued()) << "a read waited on a FIFO";
    }
    EXPECT_FALSE(s_listener->sawConnection());
    EXPECT_FALSE(referencedWasOpened());
}

// The GStreamer tier of the audio engine: refused with a message naming the file.
TEST_F(LocalFilesAsThemselves, TheAudioReaderRefusesWithAMessage)
{
    for (const QString& extension : {QStringLiteral("m4a"), QStringLiteral("aac")}) {
        const QStringList paths = inputs(QStringLiteral("audio"), extension);
        ASSERT_EQ(paths.size(), kInputCount);
        FifoRescue rescue(fifos(paths));
        for (const QString& path : paths) {
            SCOPED_TRACE(path.toStdString());
            auto opened = std::make_shared<bool>(true);
            auto error = std::make_shared<audio::AudioError>();
            ASSERT_TRUE(test::endsWithin([path, opened, error] {
                *opened = audio::GstAudioFile::open(path, error.get()) != nullptr;
            }, kHangLimitMs));
            EXPECT_FALSE(*opened);
            EXPECT_TRUE(error->message.contains(QFileInfo(path).fileName())) << error->message.toStdString();
            if (isMovieElsewhere(path)) {
                EXPECT_TRUE(error->message.contains(QString::fromUtf8(local_input::kReferenceRefused))) << error->message.toStdString();
            }
        }
        EXPECT_FALSE(rescue.rescued()) << "an open waited on a FIFO";
    }
    EXPECT_FALSE(s_listener->sawConnection());
    EXPECT_FALSE(referencedWasOpened());
}

// Random bytes, and a file whose only stream is one the player doesn't play (subtitles): both
// end in the failed state, never playing.
TEST_F(LocalFilesAsThemselves, ADamagedFileOrOneWithNothingPlayableFails)
{
    QByteArray noise(200'000, Qt::Uninitialized);
    QRandomGenerator generator(39);
    for (char& byte : noise)
        byte = char(generator.bounded(256));
    const QString subtitles = s_dir->write(QStringLiteral("words.srt"), "1\n00:00:00,000 --> 00:00:02,000\nWords\n");
    const QString subtitlesOnly = s_dir->file(QStringLiteral("Words only.mp4"));
    ASSERT_TRUE(test::makeMedia({"-i", subtitles, "-c:s", "mov_text", subtitlesOnly}));

    for (const QString& path : {s_dir->write(QStringLiteral("Broken.mp4"), noise), subtitlesOnly}) {
        SCOPED_TRACE(path.toStdString());
        GstPlayer player(GstPlayer::Options{.silentAudio = true});
        QSignalSpy failed(&player, &Player::failed);
        QSignalSpy rates(&player, &Player::rateChanged);
        player.setSource(path);
        player.play();
        ASSERT_TRUE(test::waitFor([&] { return !failed.isEmpty(); }));
        EXPECT_EQ(player.rate(), 0);
        rates.clear();
        player.play();
        EXPECT_EQ(player.rate(), 0);
        EXPECT_TRUE(rates.isEmpty());
    }
}

} // namespace
} // namespace varnel::media
