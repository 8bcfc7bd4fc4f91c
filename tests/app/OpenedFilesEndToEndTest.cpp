// The real program opening files from the command line: held behind the legal gate, played
// once the documents are accepted, a second start handing its file to the running one, and a
// FIFO or a device under a media name that still lets it quit at once.
// Playback is observed over MPRIS on the test's session bus, the sound goes to a private
// PulseAudio server.
#include "ProgramEnvironment.h"
#include "platform/UserDefaults.h"
#include "shell/LegalAcceptanceModel.h"
#include "support/PrivatePulseServer.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

class OpenedFilesEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        if (!test::PrivatePulseServer::isInstalled())
            GTEST_SKIP() << "pulseaudio is not installed";
        m_pulse = std::make_unique<test::PrivatePulseServer>(m_dir);
        ASSERT_TRUE(m_pulse->isUp()) << m_pulse->log().toStdString();

        m_song = m_dir.file("music/song.mp3");
        m_other = m_dir.file("music/other track.flac");
        QDir().mkpath(m_dir.file("music"));
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=440:duration=20", m_song}));
        ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "sine=frequency=660:duration=20", m_other}));

        m_environment = test::programEnvironment(m_dir);
        m_environment.insert("PULSE_SERVER", m_pulse->serverAddress());
    }

    void TearDown() override
    {
        if (m_first.state() != QProcess::NotRunning) {
            m_first.kill();
            m_first.waitForFinished(5000);
        }
    }

    void acceptTheLegalDocuments()
    {
        UserDefaults defaults(m_dir.file("config/Olvex Varnel/defaults.json"));
        LegalAcceptanceModel legal(defaults);
        ASSERT_TRUE(legal.record(LegalAcceptance::Action::AcceptAndContinue, true, true));
    }

    void startFirst(const QStringList& arguments)
    {
        m_first.setProcessEnvironment(m_environment);
        m_first.start(QStringLiteral(VARNEL_EXECUTABLE), arguments);
        ASSERT_TRUE(m_first.waitForStarted(10000));
    }

    // The MPRIS name the first process holds on this bus (other tests' players may hold the
    // plain name, so the owner's process id decides).
    QString mprisName() const
    {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        const QStringList names = bus->registeredServiceNames().value();
        for (const QString& name : names) {
            if (name.startsWith("org.mpris.MediaPlayer2.olvexvarnel")
                && bus->servicePid(name).value() == static_cast<uint>(m_first.processId()))
                return name;
        }
        return {};
    }

    QVariant playerProperty(const QString& property) const
    {
        const QString name = mprisName();
        if (name.isEmpty())
            return {};
        QDBusInterface properties(name, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties");
        const QDBusReply<QDBusVariant> reply = properties.call("Get", "org.mpris.MediaPlayer2.Player", property);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    QString loadedTitle() const
    {
        const QVariant metadata = playerProperty("Metadata");
        QVariantMap map;
        metadata.value<QDBusArgument>() >> map;
        return map.value("xesam:title").toString();
    }

    QString playingTitle() const
    {
        if (playerProperty("PlaybackStatus").toString() != "Playing")
            return {};
        return loadedTitle();
    }

    test::TempDir m_dir;
    std::unique_ptr<test::PrivatePulseServer> m_pulse;
    QProcessEnvironment m_environment;
    QString m_song;
    QString m_other;
    QProcess m_first;
};

TEST_F(OpenedFilesEndToEndTest, PlaysTheFileAndTakesASecondStartsFile)
{
    acceptTheLegalDocuments();
    startFirst({m_song});
    // A file outside the library plays as a stand-alone track named after the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return playingTitle() == "song"; }, 20000))
        << "status " << playerProperty("PlaybackStatus").toString().toStdString() << "\n"
        << m_first.readAllStandardError().toStdString();

    // A second start with a relative path hands it over and exits at once.
    QProcess second;
    second.setProcessEnvironment(m_environment);
    second.setWorkingDirectory(m_dir.file("music"));
    second.start(QStringLiteral(VARNEL_EXECUTABLE), {"other track.flac"});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return playingTitle() == "other track"; }, 20000))
        << m_first.readAllStandardError().toStdString();

    ::kill(static_cast<pid_t>(m_first.processId()), SIGTERM);
    ASSERT_TRUE(m_first.waitForFinished(10000));
    EXPECT_EQ(m_first.exitCode(), 0);
}

TEST_F(OpenedFilesEndToEndTest, PlaysAVideoAndKeepsItsPositionAtQuit)
{
    const QString clip = m_dir.file("films/clip.mp4");
    QDir().mkpath(m_dir.file("films"));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=30", "-f", "lavfi", "-i",
                                 "sine=duration=30", "-c:v", "mpeg4", "-c:a", "aac", "-shortest", clip}));
    acceptTheLegalDocuments();
    startFirst({clip});
    UserDefaults defaults(m_dir.file("config/Olvex Varnel/defaults.json"));
    // The session records the video it loads, then saves how far it got every few seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        defaults.reload();
        return defaults.string("varnelLastVideoID") == clip && defaults.doubleValue("varnelLastVideoPosition") > 0;
    }, 30000)) << m_first.readAllStandardError().toStdString();
    EXPECT_EQ(defaults.string("varnelLastMediaKind"), "video");

    ::kill(static_cast<pid_t>(m_first.processId()), SIGTERM);
    ASSERT_TRUE(m_first.waitForFinished(10000));
    EXPECT_EQ(m_first.exitCode(), 0);
}

// Special files under media names, and a list that names a FIFO: the readers of tags,
// pictures and facts, the video player and the m4a reader would wait on the FIFO or read the
// device for ever. None of them is read, and TERM still ends the program at once. A hang
// check: the bound is far beyond an ordinary quit on a busy machine.
TEST_F(OpenedFilesEndToEndTest, QuitsAtOnceWithANonRegularFileOpened)
{
    constexpr int kQuitLimitMs = 8000;
    acceptTheLegalDocuments();
    const QString namedFifo = m_dir.file("music/segment.ts");
    const QStringList nonRegularFiles = {m_dir.file("music/fifo.mkv"), m_dir.file("music/fifo.mp4"),
                                         m_dir.file("music/urandom.flac"),
                                         m_dir.write("music/list.m4a", test::hlsListNaming(namedFifo))};
    for (const QString& fifo : {nonRegularFiles[0], nonRegularFiles[1], namedFifo})
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/urandom", QFile::encodeName(nonRegularFiles[2]).constData()), 0);
    for (const QString& path : nonRegularFiles) {
        SCOPED_TRACE(path.toStdString());
        // Written on the turn of the event loop that hands the file over.
        const QString ready = m_dir.file("ready-" + QFileInfo(path).fileName());
        m_environment.insert("VARNEL_TEST_READY_FILE", ready);
        startFirst({path});
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready); }, 30000))
            << m_first.readAllStandardError().toStdString();
        // The music player names the track it was handed once it has tried to open it, and
        // answers while it does.
        if (path.endsWith(".m4a")) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return loadedTitle() == "list"; }, 30000)) << "no answer over MPRIS";
        }

        ::kill(static_cast<pid_t>(m_first.processId()), SIGTERM);
        ASSERT_TRUE(m_first.waitForFinished(kQuitLimitMs)) << "still running after TERM";
        EXPECT_EQ(m_first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_first.exitCode(), 0);
    }
}

TEST_F(OpenedFilesEndToEndTest, HoldsTheFileUntilTheDocumentsAreAccepted)
{
    startFirst({m_song});
    // The window is up (the MPRIS name is taken when the player is made) but nothing plays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mprisName().isEmpty(); }, 20000));
    QTest::qWait(1500);
    EXPECT_NE(playerProperty("PlaybackStatus").toString(), "Playing");
}

} // namespace
} // namespace varnel
