// A Secure Mode session whose keyring is locked while it decodes, prepares and frames private
// files, killed -9: the session's list of files can't be sealed then, and nothing else may need
// it to find the copies. What is made from a file of the vault never leaves the vault; what is
// made from a private folder's file lies only in this run's private work folder. Runs the
// session in a program of its own (private_decode_holder) over a real gnome-keyring-daemon and,
// where FUSE works, a real gocryptfs vault.
#include "secure/SecureMode.h"

#include "mediatools/StalePartSweep.h"
#include "platform/KeychainStore.h"
#include "secure/MountTable.h"
#include "support/SecretServiceDaemon.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace varnel {
namespace {

// Every file under `folders`, except those in the folder `skipped`, that holds decoded audio (a
// CAF file, whole or in part), a converted copy of a video (the store's names: an MP4 and its
// subtitles, whole or in part) or one of the editor's frames.
QStringList copiesUnder(const QStringList& folders, const QString& skipped = {})
{
    QStringList found;
    for (const QString& folder : folders) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!skipped.isEmpty() && path.startsWith(skipped + QLatin1Char('/')))
                continue;
            QFile file(path);
            const bool isCaf = file.open(QIODevice::ReadOnly) && file.read(4) == "caff";
            const bool isCopyName = path.endsWith(QStringLiteral(".caf")) || path.endsWith(QStringLiteral(".caf.part"))
                || path.endsWith(QStringLiteral(".mp4")) || path.endsWith(QStringLiteral(".srt"))
                || QFileInfo(path).fileName().startsWith(QStringLiteral("varnel-thumb-"));
            if (isCaf || isCopyName)
                found.append(path);
        }
    }
    found.sort();
    return found;
}

class PrivateDecodeCrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!keyring.startError().isEmpty())
            GTEST_SKIP() << keyring.startError().toStdString();
        for (const char* folder : {"home", "data", "config", "cache", "runtime", "tmp", "private"})
            QDir().mkpath(dir.file(QString::fromLatin1(folder)));
        QFile::setPermissions(dir.file(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        previousKeychain = &KeychainStore::shared();
        KeychainStore::setShared(systemKeychain.get());
    }

    void TearDown() override
    {
        if (!previousKeychain)
            return;
        keyring.unlockDefaultCollection();
        KeychainStore::setShared(previousKeychain);
    }

    // What the program does at start before anything else writes: deletes the files of a
    // session that crashed (SecureMode, from its sealed list) and the leftovers of ffmpeg work.
    static void startAgain()
    {
        SecureMode::shared().recoverAfterCrash();
        sweepStalePartFiles({});
    }

    QStringList userFolders() const
    {
        return {dir.file(QStringLiteral("home")), dir.file(QStringLiteral("data")), dir.file(QStringLiteral("config")),
                dir.file(QStringLiteral("cache")), dir.file(QStringLiteral("runtime")), dir.file(QStringLiteral("tmp"))};
    }

    test::SecretServiceDaemon& keyring = test::SecretServiceDaemon::shared();
    test::TempDir dir;
    test::ScopedEnv env{"HOME", dir.file(QStringLiteral("home"))};
    std::unique_ptr<KeychainStore> systemKeychain = makeSecretServiceKeychain();
    KeychainStore* previousKeychain = nullptr;
};

TEST_F(PrivateDecodeCrashTest, CopiesMadeWhileTheKeyringIsLockedDoNotOutliveAKillNorLeaveTheVault)
{
    env.set("XDG_DATA_HOME", dir.file(QStringLiteral("data")));
    env.set("XDG_CONFIG_HOME", dir.file(QStringLiteral("config")));
    env.set("XDG_CACHE_HOME", dir.file(QStringLiteral("cache")));
    env.set("XDG_RUNTIME_DIR", dir.file(QStringLiteral("runtime")));
    env.set("TMPDIR", dir.file(QStringLiteral("tmp")));
    // Where the converted copies' volume folder would go, were the private files' disk writable.
    env.set("VARNEL_TEST_VOLUME_ROOT", dir.file(QStringLiteral("home")));
    const QString song = dir.file(QStringLiteral("private/song.opus"));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-c:a", "libopus", song}));
    // A video the player can't open as it is: prepared into an MP4 copy, framed by ffmpeg.
    const QString video = dir.file(QStringLiteral("private/clip.avi"));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4", video}));
    // The editor's ffmpeg writes its frame, notes the video (the file its input descriptor
    // holds) and the frame in a file of its own in `frameRuns`, and works on until the session
    // ends.
    const QString frameRuns = dir.file(QStringLiteral("frame-runs"));
    QDir().mkpath(frameRuns);
    const QString frameTool = test::writeScript(
        dir.path(), QStringLiteral("frame-ffmpeg"),
        QStringLiteral("prev=; for a in \"$@\"; do [ \"$prev\" = -i ] && in=$(readlink -f \"$a\"); prev=\"$a\"; out=\"$a\"; done\n"
                       "printf frame > \"$out\"\n"
                       "printf '%s\\n%s\\n' \"$in\" \"$out\" > '%1/'$$\n"
                       "while kill -0 $PPID 2>/dev/null; do sleep 0.05; done\n")
            .arg(frameRuns));

    // A real vault where FUSE works; it mounts under the runtime folder.
    const bool withVault = QFileInfo::exists(QStringLiteral("/dev/fuse")) && QFileInfo::exists(QStringLiteral("/usr/bin/fusermount3"));
    const QString disk = dir.file(QStringLiteral("Disk"));
    QDir().mkpath(disk);
    QStringList arguments{dir.file(QStringLiteral("private")), frameTool};
    if (withVault)
        arguments << disk;
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QStringLiteral(VARNEL_PRIVATE_DECODE_HOLDER), arguments);
    ASSERT_TRUE(holder.waitForStarted());
    const auto answer = [&holder] {
        EXPECT_TRUE(test::waitFor([&] { return holder.canReadLine() || holder.state() == QProcess::NotRunning; }, 120000));
        return QString::fromUtf8(holder.readLine()).trimmed();
    };
    const QString mount = withVault ? dir.file(QStringLiteral("runtime/olvex-varnel/Secure Vault")) : QString();
    ASSERT_EQ(answer(), withVault ? QStringLiteral("entered ") + mount : QStringLiteral("entered"));
    QStringList privateFiles{song, video};
    QStringList vaultFiles;
    if (withVault) {
        vaultFiles << mount + QStringLiteral("/song.opus") << mount + QStringLiteral("/clip.avi");
        ASSERT_TRUE(QFile::copy(song, vaultFiles[0]));
        ASSERT_TRUE(QFile::copy(video, vaultFiles[1]));
    }

    // The desktop locks the keyring during the session; then the private songs and videos are
    // played, and the videos shown in the editor's file list.
    ASSERT_TRUE(keyring.lockDefaultCollection());
    QHash<QString, QString> copyOf; // source and command: the copy the holder reported
    for (const QString& source : privateFiles + vaultFiles) {
        const QString command = source.endsWith(QStringLiteral(".avi")) ? QStringLiteral("prepare") : QStringLiteral("decode");
        holder.write(QStringLiteral("%1 %2\n").arg(command, source).toUtf8());
        const QString reply = answer();
        const QString done = command == QStringLiteral("prepare") ? QStringLiteral("prepared ") : QStringLiteral("decoded ");
        ASSERT_TRUE(reply.startsWith(done)) << reply.toStdString();
        copyOf.insert(source, reply.mid(done.size()));
    }
    QStringList videos{video};
    if (withVault)
        videos << vaultFiles[1];
    for (const QString& framed : videos)
        holder.write(QStringLiteral("frame %1\n").arg(framed).toUtf8());
    const qsizetype framesAsked = videos.size();
    ASSERT_TRUE(test::waitFor([&] {
        const QStringList runs = QDir(frameRuns).entryList(QDir::Files);
        return runs.size() == framesAsked
            && std::all_of(runs.begin(), runs.end(), [&](const QString& run) { return test::readFile(frameRuns + '/' + run).count('\n') == 2; });
    }, 120000));
    for (const QString& run : QDir(frameRuns).entryList(QDir::Files)) {
        const QStringList lines = QString::fromUtf8(test::readFile(frameRuns + '/' + run)).split(u'\n', Qt::SkipEmptyParts);
        copyOf.insert(lines.value(0) + QStringLiteral(" frame"), lines.value(1));
    }

    // Copies of the vault's files lie in the vault alone; those of the private folder's files
    // are the only ones outside it. The private folder's frame is the user's alone.
    QStringList privateCopies{copyOf.value(song), copyOf.value(video), copyOf.value(video + QStringLiteral(" frame"))};
    privateCopies.sort();
    EXPECT_EQ(copiesUnder(userFolders(), mount).join(u'\n').toStdString(), privateCopies.join(u'\n').toStdString());
    for (const QString& source : vaultFiles) {
        for (const QString& copy : {copyOf.value(source), copyOf.value(source + QStringLiteral(" frame"))}) {
            if (!copy.isEmpty()) {
                EXPECT_TRUE(copy.startsWith(mount + QLatin1Char('/')) && QFile::exists(copy)) << copy.toStdString();
            }
        }
    }
    EXPECT_EQ(QFileInfo(copyOf.value(video + QStringLiteral(" frame"))).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFileDevice::Permissions());

    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished());
    // The vault's gocryptfs ends with its program; the generous bound only guards against a hang.
    if (withVault) {
        ASSERT_TRUE(test::waitFor([&] { return !MountTable::isMountPoint(mount); }, 60000)) << "the vault stayed mounted";
    }

    // The next start finds the keyring still locked, the one after it unlocked. The vault's disk
    // holds only what gocryptfs encrypted.
    QStringList everywhere = userFolders();
    everywhere << disk;
    startAgain();
    EXPECT_EQ(copiesUnder(everywhere).join(u'\n').toStdString(), "") << "after a start with the keyring locked";
    ASSERT_TRUE(keyring.unlockDefaultCollection());
    startAgain();
    EXPECT_EQ(copiesUnder(everywhere).join(u'\n').toStdString(), "") << "after a start with the keyring unlocked";
    EXPECT_TRUE(QFile::exists(song)) << "the private file itself stays";
}

} // namespace
} // namespace varnel
