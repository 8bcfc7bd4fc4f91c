// The folder every HLS stream is written into is shared by the servers of this user: a start
// empties it only while it holds its port and no other live server holds the folder.
#include "MediaServerFixture.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

namespace varnel::test {
namespace {

class StreamFolder : public MediaServerFixture {
protected:
    StreamFolder()
    {
        streams = temp.file("streams");
        options.streamFolder = streams;
    }

    // What a running stream has written so far.
    QString writeStreamFiles(const QString& session)
    {
        return temp.write("streams/" + session + "/index.m3u8", "#EXTM3U\n");
    }
    std::unique_ptr<MediaServer> startAnother(quint16 port)
    {
        MediaServer::Options other = options;
        other.port = port;
        auto server = std::make_unique<MediaServer>(other);
        server->start();
        return server;
    }

    QString streams;
};

TEST_F(StreamFolder, AServerThatCantHoldItsPortLeavesTheFolderAlone)
{
    start();
    const QString playlist = writeStreamFiles("live");

    // Another server on the same port; and one on a port another program holds.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    for (const quint16 taken : {port(), holder.serverPort()}) {
        const std::unique_ptr<MediaServer> second = startAnother(taken);
        EXPECT_FALSE(second->isRunning());
        EXPECT_TRUE(QFile::exists(playlist)) << taken;
    }
    EXPECT_TRUE(QFile::exists(playlist));
}

TEST_F(StreamFolder, StreamsOfALiveServerOutliveAnotherServersStartAndLeftoversGo)
{
    start();
    const QString first = writeStreamFiles("first");
    const std::unique_ptr<MediaServer> second = startAnother(0);
    ASSERT_TRUE(second->isRunning());
    EXPECT_TRUE(QFile::exists(first));
    const QString fromSecond = writeStreamFiles("second");

    // The first stops; the second still runs, so its streams stay through a third start.
    server->stop();
    std::unique_ptr<MediaServer> third = startAnother(0);
    ASSERT_TRUE(third->isRunning());
    EXPECT_TRUE(QFile::exists(fromSecond));

    // Once no server runs, the next start finds only leftovers, and deletes them.
    second->stop();
    third->stop();
    third->start();
    ASSERT_TRUE(third->isRunning());
    EXPECT_FALSE(QFile::exists(fromSecond));
    EXPECT_FALSE(QFile::exists(first));
}

} // namespace
} // namespace varnel::test
