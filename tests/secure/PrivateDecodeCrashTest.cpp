// A Secure Mode session whose keyring is locked while it decodes a private file, killed -9:
// the session's list of files can't be sealed then, and nothing else may need it to find the
// decoded copy. Runs the session in a program of its own (private_decode_holder) over a real
// gnome-keyring-daemon.
#include "secure/SecureMode.h"

#include "mediatools/StalePartSweep.h"
#include "platform/KeychainStore.h"
#include "support/SecretServiceDaemon.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace varnel {
namespace {

// Every file under `folders` that holds decoded audio (a CAF file, whole or in part) or a
// converted copy of a video (the store's names: an MP4 and its subtitles, whole or in part).
QStringList decodedCopiesUnder(const QStringList& folders)
{
    QStringList found;
    for (const QString& folder : folders) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            const bool isCaf = file.open(QIODevice::ReadOnly) && file.read(4) == "caff";
            const bool isCopyName = path.endsWith(QStringLiteral(".caf")) || path.endsWith(QStringLiteral(".caf.part"))
                || path.endsWith(QStringLiteral(".mp4")) || path.endsWith(QStringLiteral(".srt"));
            if (isCaf || isCopyName)
                found.append(path);
        }
    }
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

TEST_F(PrivateDecodeCrashTest, CopiesMadeWhileTheKeyringIsLockedDoNotOutliveAKill)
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
    // A video the player can't open as it is: prepared into an MP4 copy.
    const QString video = dir.file(QStringLiteral("private/clip.avi"));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4", video}));

    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QStringLiteral(VARNEL_PRIVATE_DECODE_HOLDER), {dir.file(QStringLiteral("private"))});
    ASSERT_TRUE(holder.waitForStarted());
    const auto answer = [&holder] {
        EXPECT_TRUE(test::waitFor([&] { return holder.canReadLine() || holder.state() == QProcess::NotRunning; }, 120000));
        return QString::fromUtf8(holder.readLine()).trimmed();
    };
    ASSERT_EQ(answer(), QStringLiteral("entered"));

    // The desktop locks the keyring during the session; then a private song and a private video
    // are played.
    ASSERT_TRUE(keyring.lockDefaultCollection());
    holder.write(QStringLiteral("decode %1\n").arg(song).toUtf8());
    const QString decoded = answer();
    ASSERT_TRUE(decoded.startsWith(QStringLiteral("decoded "))) << decoded.toStdString();
    holder.write(QStringLiteral("prepare %1\n").arg(video).toUtf8());
    const QString prepared = answer();
    ASSERT_TRUE(prepared.startsWith(QStringLiteral("prepared "))) << prepared.toStdString();
    QStringList copies{decoded.mid(8), prepared.mid(9)};
    copies.sort();
    QStringList found = decodedCopiesUnder(userFolders());
    found.sort();
    ASSERT_EQ(found.join(u'\n').toStdString(), copies.join(u'\n').toStdString());

    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished());

    // The next start finds the keyring still locked, the one after it unlocked.
    startAgain();
    EXPECT_EQ(decodedCopiesUnder(userFolders()).join(u'\n').toStdString(), "") << "after a start with the keyring locked";
    ASSERT_TRUE(keyring.unlockDefaultCollection());
    startAgain();
    EXPECT_EQ(decodedCopiesUnder(userFolders()).join(u'\n').toStdString(), "") << "after a start with the keyring unlocked";
    EXPECT_TRUE(QFile::exists(song)) << "the private file itself stays";
}

} // namespace
} // namespace varnel
