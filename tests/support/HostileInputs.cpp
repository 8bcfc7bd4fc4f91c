/*
 * Builds inputs that try to make a media reader open other files or connect elsewhere, and the two
 * watchers that tell whether it did. FifoOpenWatch notices a FIFO being opened and
 * LoopbackListener counts connections; their path and URL can be passed to writeHostileInputs() as
 * the places its lists name. A test then feeds the returned paths to the reader and asks the
 * watchers.
 */
#include "support/HostileInputs.h"

#include "support/TestTools.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::test {

FifoOpenWatch::FifoOpenWatch(QString path)
    : m_path(std::move(path))
{
    const QByteArray name = QFile::encodeName(m_path);
    // mkfifo() also fails when the path exists; then no thread starts and the destructor has
    // nothing to end.
    m_made = ::mkfifo(name.constData(), 0600) == 0;
    if (!m_made)
        return;
    m_watcher = std::thread([this, name] {
        // Blocks until a reader opens the FIFO; the destructor opens it itself to end the wait.
        while (true) {
            const int descriptor = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
            // Tested before m_opened is set, so the destructor's own opening isn't counted as a
            // reader.
            if (m_stopping.load()) {
                if (descriptor >= 0)
                    ::close(descriptor);
                return;
            }
            if (descriptor >= 0) {
                m_opened.store(true);
                ::close(descriptor);
            }
        }
    });
}

FifoOpenWatch::~FifoOpenWatch()
{
    if (!m_made)
        return;
    m_stopping.store(true);
    // The flag is set before this open, so the thread it wakes sees it. O_NONBLOCK lets the open
    // return without a writer, and the descriptor stays open until the join so that a thread just
    // reaching its open() gets through too.
    const int reader = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    m_watcher.join();
    if (reader >= 0)
        ::close(reader);
}

LoopbackListener::LoopbackListener()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_connections;
            socket->close();
            socket->deleteLater();
        }
    });
}

QString LoopbackListener::url(const QString& target) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()) + target;
}

int LoopbackListener::connections()
{
    // Each successful wait emits newConnection, whose handler does the counting, so the body is
    // empty.
    while (m_server.waitForNewConnection(0)) {
    }
    return m_connections;
}

QStringList writeHostileInputs(const QString& folder, const QString& extension, const QString& outside,
                               const QString& address, const QString& fifo)
{
    QStringList paths = makeNonRegularFiles(folder, extension);
    if (paths.isEmpty())
        return {};
    const QByteArray hlsMedia = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + QFile::encodeName(outside)
        + "\n#EXTINF:1.0,\n" + address.toUtf8() + "/segment.ts\n#EXT-X-ENDLIST\n";
    const QByteArray hlsMaster = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000,RESOLUTION=64x48\n" + address.toUtf8()
        + "/variant.m3u8\n";
    const QByteArray dash =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" mediaPresentationDuration=\"PT1S\" "
        "minBufferTime=\"PT1S\" profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n"
        " <Period><AdaptationSet mimeType=\"video/mp4\"><Representation id=\"1\" bandwidth=\"100000\" "
        "codecs=\"avc1.42c00d\" width=\"64\" height=\"48\">\n"
        "  <BaseURL>" + address.toUtf8() + "/video.mp4</BaseURL><SegmentBase indexRange=\"0-100\"/>\n"
        " </Representation></AdaptationSet></Period>\n</MPD>\n";
    const std::pair<const char*, QByteArray> lists[] = {{"hls-media", hlsMedia},
                                                        {"hls-master", hlsMaster},
                                                        {"dash", dash},
                                                        {"ffconcat", ffconcatListNaming(outside)},
                                                        {"hls-fifo", hlsListNaming(fifo)}};
    for (const auto& [kind, text] : lists) {
        // The extension is the caller's and needn't match the content: "hls-media" with "mp4"
        // becomes "hls-media.mp4", still a text playlist.
        const QString path = folder + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('.') + extension;
        QFile file(path);
        // A short write counts as failure too; files written earlier stay in the folder.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            return {};
        paths.append(path);
    }
    return paths;
}

} // namespace varnel::test
