// The server over FUSE mounts (gocryptfs, as the vault uses): no vault of this program is ever
// served, whoever mounted it and wherever, and a mount whose process stopped answering holds
// up only the requests into it.
#include "MediaServerFixture.h"

#include "secure/MountTable.h"
#include "secure/SecureVault.h"
#include "server/MediaServerSources.h"
#include "support/StoppedMount.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QUrl>

#include <csignal>
#include <memory>

namespace varnel::test {
namespace {

class MountedFolders : public MediaServerFixture {
protected:
    void SetUp() override
    {
        if (!fuseWorks())
            GTEST_SKIP() << "FUSE or gocryptfs is missing";
    }
    QJsonObject listing(const QString& path)
    {
        return QJsonDocument::fromJson(get(port(), "/api/list?path=" + encoded(path), cookie).body).object();
    }
    static QString encoded(const QString& path) { return QString::fromLatin1(QUrl::toPercentEncoding(path)); }
    static QStringList names(const QJsonValue& entries)
    {
        QStringList out;
        for (const QJsonValue& entry : entries.toArray())
            out << entry.toObject()["name"].toString();
        return out;
    }

    QString cookie;
};

// A server started beside a live session (the -serve of a terminal beside the window): the
// session's vault is mounted by another server object's process rules, here by a gocryptfs of
// the test, in the runtime folder this server uses or in another one. A watched folder holds a
// link to that runtime folder. Nothing in the vault is listed, served or converted.
TEST_F(MountedFolders, AVaultMountedBesideTheServerIsNeverServed)
{
    struct Case {
        const char* mountName;
        bool sameRuntimeFolder; // else the session has another XDG_RUNTIME_DIR
    };
    const Case cases[] = {{"Secure Vault", true}, {"Secure Vault 1", true}, {"Secure Vault 1", false}};
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", runtimeBefore); });
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mountName) + (c.sameRuntimeFolder ? " here" : " in another runtime folder"));
        const QString mine = temp.file(QStringLiteral("run-%1").arg(row));
        const QString session = c.sameRuntimeFolder ? mine : temp.file(QStringLiteral("other-run-%1").arg(row));
        QDir().mkpath(mine);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mine));
        const QString point = session + "/olvex-varnel/" + c.mountName;
        if (QString(c.mountName) != "Secure Vault")
            QDir().mkpath(session + "/olvex-varnel/Secure Vault/in the way");
        const QString served = temp.file(QStringLiteral("media-%1").arg(row));
        QDir().mkpath(served);
        temp.write(QStringLiteral("media-%1/song.mp3").arg(row), "song");
        ASSERT_TRUE(QFile::link(session, served + "/run"));
        GocryptfsMount vault(temp, temp.file(QStringLiteral("disk-%1/.varnel.vault.sparsebundle").arg(row)), point);
        ASSERT_TRUE(vault.mounted());
        {
            QFile marker(point + "/tovault.mp3");
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
            marker.write("vault-marker");
            QFile film(point + "/clip.mkv");
            ASSERT_TRUE(film.open(QIODevice::WriteOnly));
            film.write("mkv");
        }
        const MediaServerSources library = MediaServerSources::librarySources();
        options.sources.servedRoots = [served] { return QStringList{served}; };
        options.sources.excludedRoots = library.excludedRoots;
        options.sources.vaultMounts = library.vaultMounts;
        options.sources.locateFfmpeg = [] { return std::optional<QString>(QStringLiteral("/bin/true")); };
        options.sources.locateFfprobe = [] { return std::optional<QString>(QStringLiteral("/bin/true")); };
        start();
        cookie = pair();

        // What lies beside the vault is served as ever.
        EXPECT_EQ(get(port(), "/file?path=" + encoded(served + "/song.mp3"), cookie).body, "song");
        for (const QString& spelling : {served + "/run/olvex-varnel/" + c.mountName, point,
                                        QFileInfo(point).canonicalFilePath(), served + "/run/olvex-varnel/./" + c.mountName}) {
            SCOPED_TRACE(spelling.toStdString());
            EXPECT_EQ(listing(spelling)["error"].toString(), "Not available");
            const ServerAnswer file = get(port(), "/file?path=" + encoded(spelling + "/tovault.mp3"), cookie);
            EXPECT_EQ(file.status, 404);
            EXPECT_FALSE(file.raw.contains("vault-marker"));
            EXPECT_EQ(get(port(), "/hls?path=" + encoded(spelling + "/clip.mkv"), cookie).status, 404);
        }
        EXPECT_TRUE(server->sessions().isEmpty());
        // Listings on the way there never show the mount point.
        EXPECT_FALSE(names(listing(served + "/run/olvex-varnel")["folders"]).contains(c.mountName));
        server.reset();
        ++row;
    }
}

// A watched folder on a mount whose process is stopped (as a network share that went away
// behaves): a request into it fails on its own after the bound, while a request to the other
// watched folder answers at once, and so does every later one.
TEST_F(MountedFolders, AStalledMountHoldsUpOnlyTheRequestsIntoIt)
{
    const QString stalled = temp.file("share");
    GocryptfsMount share(temp, temp.file("share-cipher"), stalled);
    ASSERT_TRUE(share.mounted());
    {
        QFile song(stalled + "/far.mp3");
        ASSERT_TRUE(song.open(QIODevice::WriteOnly));
        song.write("far");
    }
    temp.write("media/near.mp3", "near");
    options.sources.servedRoots = [this, stalled] { return QStringList{stalled, media}; };
    // Far longer than the healthy requests below take on a busy machine, so the stalled ones
    // are certain to be still waiting when they have all answered.
    options.fileWorkBoundMs = 30000;
    start();
    cookie = pair();
    ASSERT_EQ(get(port(), "/file?path=" + encoded(stalled + "/far.mp3"), cookie).body, "far");

    ASSERT_TRUE(share.stop());
    // More requests into the stalled folder than it has workers, none waited for here.
    std::vector<std::unique_ptr<QTcpSocket>> intoStall;
    for (int count = 0; count < 4; ++count) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), port());
        ASSERT_TRUE(socket->waitForConnected(10000));
        socket->write("GET /file?path=" + QUrl::toPercentEncoding(stalled + "/far.mp3")
                      + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie.toUtf8() + "\r\n\r\n");
        socket->flush();
        intoStall.push_back(std::move(socket));
    }
    // The other folder answers while those still wait.
    for (int count = 0; count < 3; ++count) {
        EXPECT_EQ(get(port(), "/file?path=" + encoded(media + "/near.mp3"), cookie).body, "near");
        EXPECT_EQ(names(listing(media)["files"]), QStringList{"near.mp3"});
        EXPECT_EQ(get(port(), "/api/roots", cookie).status, 200);
    }
    EXPECT_TRUE(std::all_of(intoStall.begin(), intoStall.end(),
                            [](const auto& socket) { return socket->bytesAvailable() == 0; }));
    // Each request into the stall ends on its own, "Not available".
    for (const auto& socket : intoStall) {
        ASSERT_TRUE(waitFor([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
        const QByteArray answer = socket->readAll();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 404 ")) << answer.constData();
        EXPECT_TRUE(answer.endsWith("\r\n\r\nNot available")) << answer.constData();
    }
    EXPECT_EQ(get(port(), "/file?path=" + encoded(media + "/near.mp3"), cookie).body, "near");
}

// Mounts over a folder named as the vault's cipher folder (or its older name), whoever mounted
// them; the kernel's escapes decoded, optional fields skipped; no other mount.
TEST(VaultMounts, TheMountTableNamesEveryMountOverAVaultFolder)
{
    TempDir temp;
    const QString mountinfo = temp.write(
        "mountinfo",
        "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "36 25 0:32 / /run/user/1000/olvex-varnel/Secure\\040Vault\\0401 rw,nosuid,nodev - fuse.gocryptfs "
        "/media/disk/.varnel.vault.sparsebundle rw,user_id=1000\n"
        "37 25 0:33 / /tmp/other\\040run/v rw shared:5 master:1 - fuse.gocryptfs "
        "/home/a/My\\040Disk/.varnel.vault.sparsebundle rw\n"
        "38 25 0:34 / /mnt/legacy rw - fuse.gocryptfs /home/a/Secure\\040Vault.sparsebundle rw\n"
        "39 25 0:35 / /mnt/plain rw - fuse.gocryptfs /home/a/cipher rw\n"
        "40 25 0:36 / /mnt/near rw - fuse.gocryptfs /home/a/.varnel.vault.sparsebundle.old rw\n"
        "41 25 0:37 / /mnt/.varnel.vault.sparsebundle rw - tmpfs tmpfs rw\n");
    EXPECT_EQ(MountTable::mountPointsOver({QString::fromLatin1(SecureVault::kBundleName),
                                           QString::fromLatin1(SecureVault::kLegacyBundleName)},
                                          mountinfo),
              QStringList({"/run/user/1000/olvex-varnel/Secure Vault 1", "/tmp/other run/v", "/mnt/legacy"}));
}

} // namespace
} // namespace varnel::test
