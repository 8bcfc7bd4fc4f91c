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

// Two watched folders on mounts whose processes are stopped (as network shares that went away
// behave), beside a healthy one. A request resolves only the folder it names: the healthy
// folder's file, listing and the roots answer at once, the first request after the stall
// included, while requests into the stalled folders wait for their bound and then answer "Not
// available". The main thread never waits on either mount; once they answer again, so do their
// folders.
TEST_F(MountedFolders, StalledMountsHoldUpOnlyTheRequestsIntoThem)
{
    struct Share {
        QString folder; // the watched folder, inside the mount
        std::unique_ptr<GocryptfsMount> mount;
    };
    std::vector<Share> shares;
    for (const char* name : {"share-a", "share-b"}) {
        auto mount = std::make_unique<GocryptfsMount>(temp, temp.file(QStringLiteral("%1-cipher").arg(name)),
                                                      temp.file(name));
        ASSERT_TRUE(mount->mounted());
        const QString folder = mount->point() + "/Music";
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile song(folder + "/far.mp3");
        ASSERT_TRUE(song.open(QIODevice::WriteOnly));
        song.write("far");
        shares.push_back({folder, std::move(mount)});
    }
    temp.write("media/near.mp3", "near");
    // The stalled folders first: a request that looked at every watched folder in order would
    // meet them before the one it names.
    options.sources.servedRoots = [&] { return QStringList{shares[0].folder, shares[1].folder, media}; };
    // Far longer than the healthy requests below take on a busy machine, so the stalled ones
    // are certain to be still waiting when they have all answered.
    options.rootAnswerMs = 15000;
    options.fileWorkBoundMs = 15000;
    start();
    cookie = pair();
    const auto nearAnswers = [&] {
        EXPECT_EQ(get(port(), "/file?path=" + encoded(media + "/near.mp3"), cookie).body, "near");
        EXPECT_EQ(names(listing(media)["files"]), QStringList{"near.mp3"});
        const ServerAnswer roots = get(port(), "/api/roots", cookie);
        EXPECT_EQ(roots.status, 200);
        EXPECT_EQ(QJsonDocument::fromJson(roots.body).object()["roots"].toArray().size(), 3);
    };
    nearAnswers();
    for (const Share& share : shares)
        ASSERT_EQ(get(port(), "/file?path=" + encoded(share.folder + "/far.mp3"), cookie).body, "far");

    MainThreadHeartbeat heartbeat;
    for (const Share& share : shares)
        ASSERT_TRUE(share.mount->stop());
    // The first requests after the stall, before anything has asked into the stalled folders.
    nearAnswers();

    // Into each stalled folder more requests than a folder has workers, none waited for here.
    std::vector<std::pair<std::unique_ptr<QTcpSocket>, bool>> intoStall; // the socket, whether a listing
    for (const Share& share : shares) {
        for (int count = 0; count < 4; ++count) {
            const bool isListing = count == 3;
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QStringLiteral("127.0.0.1"), port());
            ASSERT_TRUE(socket->waitForConnected(10000));
            const QByteArray target = isListing ? "/api/list?path=" + QUrl::toPercentEncoding(share.folder)
                                                : "/file?path=" + QUrl::toPercentEncoding(share.folder + "/far.mp3");
            socket->write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie.toUtf8() + "\r\n\r\n");
            socket->flush();
            intoStall.emplace_back(std::move(socket), isListing);
        }
    }
    // The healthy folder answers while those still wait.
    for (int count = 0; count < 3; ++count)
        nearAnswers();
    EXPECT_TRUE(std::all_of(intoStall.begin(), intoStall.end(),
                            [](const auto& request) { return request.first->bytesAvailable() == 0; }));
    // Each request into a stall ends on its own, "Not available".
    for (const auto& [socket, isListing] : intoStall) {
        ASSERT_TRUE(waitFor([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
        const QByteArray answer = socket->readAll();
        if (isListing) {
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 ")) << answer.constData();
            EXPECT_TRUE(answer.endsWith("\r\n\r\n{\"error\":\"Not available\"}")) << answer.constData();
        } else {
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 404 ")) << answer.constData();
            EXPECT_TRUE(answer.endsWith("\r\n\r\nNot available")) << answer.constData();
        }
    }
    // Later requests into a stalled folder end the same way (at once when its root's lookup is
    // the call that stalled, else at their bound); the healthy one answers as ever.
    for (const Share& share : shares) {
        EXPECT_EQ(get(port(), "/file?path=" + encoded(share.folder + "/far.mp3"), cookie).body, "Not available");
        EXPECT_EQ(listing(share.folder)["error"].toString(), "Not available");
    }
    nearAnswers();
    // Held, the main thread would show a gap as long as a stall; it stays far below one.
    EXPECT_LT(heartbeat.longestGapMs(), 3000);

    // Once the disks answer again, so do their folders.
    for (const Share& share : shares)
        ASSERT_TRUE(share.mount->resume());
    for (const Share& share : shares) {
        EXPECT_TRUE(waitFor([&] {
            return get(port(), "/file?path=" + encoded(share.folder + "/far.mp3"), cookie).body == "far";
        }));
        EXPECT_EQ(names(listing(share.folder)["files"]), QStringList{"far.mp3"});
    }
}

// A private folder on a mount that stopped answering: where it leads is unknown, so nothing is
// served, by any route that names a path, until it answers again; the main thread never waits.
TEST_F(MountedFolders, AStalledExcludedFolderServesNothing)
{
    GocryptfsMount mount(temp, temp.file("private-cipher"), temp.file("private"));
    ASSERT_TRUE(mount.mounted());
    const QString privateFolder = mount.point() + "/Private";
    ASSERT_TRUE(QDir().mkpath(privateFolder));
    temp.write("media/near.mp3", "near");
    options.sources.excludedRoots = [privateFolder] { return QStringList{privateFolder}; };
    start();
    cookie = pair();
    ASSERT_EQ(get(port(), "/file?path=" + encoded(media + "/near.mp3"), cookie).body, "near");

    MainThreadHeartbeat heartbeat;
    ASSERT_TRUE(mount.stop());
    // The kernel may answer a lookup of the folder from its cache for a moment after the stop.
    ASSERT_TRUE(waitFor([&] { return get(port(), "/file?path=" + encoded(media + "/near.mp3"), cookie).status == 404; }));
    for (int count = 0; count < 3; ++count) {
        const ServerAnswer file = get(port(), "/file?path=" + encoded(media + "/near.mp3"), cookie);
        EXPECT_EQ(file.status, 404);
        EXPECT_EQ(file.body, "Not available");
        EXPECT_EQ(listing(media)["error"].toString(), "Not available");
    }
    EXPECT_LT(heartbeat.longestGapMs(), 3000);

    ASSERT_TRUE(mount.resume());
    EXPECT_TRUE(waitFor([&] { return get(port(), "/file?path=" + encoded(media + "/near.mp3"), cookie).body == "near"; }));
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
