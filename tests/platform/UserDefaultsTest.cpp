#include "platform/UserDefaults.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace varnel;

TEST(UserDefaultsTest, TypedValuesSurviveARestart)
{
    test::TempDir dir;
    const QString path = dir.file("config/defaults.json");
    const QDateTime when = QDateTime::fromString(QStringLiteral("2026-12-16T08:00:00.250Z"), Qt::ISODateWithMs);
    {
        UserDefaults defaults(path);
        defaults.setBool("varnelVideoAutoplay", true);
        defaults.setInteger("varnelVaultSizeGB", 64);
        defaults.setDouble("varnelVolume", 0.75);
        defaults.setString("varnelLastMediaKind", "music");
        defaults.setDate("varnelLibraryLastScan", when);
        defaults.setData("varnelBlob", QByteArray("\x00\x01\xff", 3));
        defaults.setStringList("varnelWatchedFolders", {"/music", "/video"});
        defaults.setJson("varnelEffectsSettings", QJsonObject{{"speed", 1.25}, {"eqGains", QJsonArray{1, 2}}});
        EXPECT_TRUE(defaults.lastError().isEmpty());
    }
    UserDefaults reopened(path);
    EXPECT_TRUE(reopened.boolValue("varnelVideoAutoplay"));
    EXPECT_EQ(reopened.integer("varnelVaultSizeGB"), 64);
    EXPECT_DOUBLE_EQ(reopened.doubleValue("varnelVolume"), 0.75);
    EXPECT_EQ(reopened.string("varnelLastMediaKind"), "music");
    EXPECT_EQ(reopened.date("varnelLibraryLastScan").value(), when);
    EXPECT_EQ(reopened.data("varnelBlob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(reopened.stringList("varnelWatchedFolders"), QStringList({"/music", "/video"}));
    EXPECT_DOUBLE_EQ(reopened.json("varnelEffectsSettings").toObject().value("speed").toDouble(), 1.25);

    // Absent keys answer the fallback; a date is stored as seconds since 2001.
    EXPECT_DOUBLE_EQ(reopened.doubleValue("varnelMissing", 0.5), 0.5);
    EXPECT_FALSE(reopened.date("varnelMissing").has_value());
    EXPECT_TRUE(reopened.json("varnelMissing").isUndefined());
    EXPECT_NEAR(reopened.json("varnelLibraryLastScan").toDouble(), 819100800.25, 1e-6);
}

TEST(UserDefaultsTest, NotifiesPerKeyOnlyOnChange)
{
    test::TempDir dir;
    UserDefaults defaults(dir.file("defaults.json"));
    QSignalSpy spy(&defaults, &UserDefaults::valueChanged);
    defaults.setDouble("varnelVolume", 0.5);
    defaults.setDouble("varnelVolume", 0.5);
    defaults.setBool("varnelSubtitlesOff", true);
    defaults.remove("varnelVolume");
    defaults.remove("varnelVolume");
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "varnelVolume");
    EXPECT_EQ(spy.at(1).at(0).toString(), "varnelSubtitlesOff");
    EXPECT_EQ(spy.at(2).at(0).toString(), "varnelVolume");
    EXPECT_FALSE(UserDefaults(dir.file("defaults.json")).contains("varnelVolume"));
}

TEST(UserDefaultsTest, UnreadableFileIsKeptAsideBeforeTheFirstWrite)
{
    test::TempDir dir;
    const QString path = dir.write("defaults.json", "{ this is not json");
    UserDefaults defaults(path);
    EXPECT_FALSE(defaults.contains("varnelVolume"));
    // Reading alone never touches the file.
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), "{ this is not json");
    original.close();

    defaults.setDouble("varnelVolume", 0.3);
    const QStringList aside = QDir(dir.path()).entryList({"defaults.json.unreadable.*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.file(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "{ this is not json");
    EXPECT_DOUBLE_EQ(UserDefaults(path).doubleValue("varnelVolume"), 0.3);
}

TEST(UserDefaultsTest, FailedWriteIsReported)
{
    test::TempDir dir;
    dir.write("blocker", "a file where the folder should be");
    UserDefaults defaults(dir.file("blocker/defaults.json"));
    defaults.setBool("varnelVideoAutoplay", true);
    EXPECT_FALSE(defaults.lastError().isEmpty());
    // The value still holds for this run.
    EXPECT_TRUE(defaults.boolValue("varnelVideoAutoplay"));
}

// Settings kept in a dotfiles repository: defaults.json is a link into it, and stays one.
TEST(UserDefaultsTest, ALinkedSettingsFileStaysALink)
{
    test::TempDir dir;
    const QString target = dir.write("dotfiles/varnel.json", R"({"varnelVolume":0.5})");
    const QString path = dir.file("config/defaults.json");
    QDir().mkpath(dir.file("config"));
    ASSERT_TRUE(QFile::link(target, path));

    UserDefaults defaults(path);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("varnelVolume"), 0.5);
    defaults.setDouble("varnelVolume", 0.25);
    EXPECT_TRUE(defaults.lastError().isEmpty());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_DOUBLE_EQ(UserDefaults(target).doubleValue("varnelVolume"), 0.25);
}

namespace {

// A second process on the same settings file (the window's and a `-prepare` beside it). Each
// answer is waited for.
class DefaultsPeer {
public:
    explicit DefaultsPeer(const QString& path)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(VARNEL_DEFAULTS_PEER), {path});
    }

    void send(const QByteArray& command) { m_process.write(command + '\n'); }

    // The next line of the peer is `word`: "ready" once it has read the file, "done" per command.
    bool answers(const QByteArray& word)
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(60'000))
                return false;
        }
        return m_process.readLine().trimmed() == word;
    }

    bool endsWell()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(60'000) && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

} // namespace

// Both processes read the file at their start; each write puts in only what that process
// changed, so neither puts back what the other changed or removed since.
TEST(UserDefaultsTest, TwoProcessesKeepEachOthersChangesAndRemovals)
{
    test::TempDir dir;
    const QString path = dir.write("defaults.json", R"({"varnelShared": 1, "varnelKept": 2})");
    UserDefaults window(path);
    DefaultsPeer peer(path);
    ASSERT_TRUE(peer.answers("ready"));

    window.setInteger("varnelVaultSizeGB", 64);
    window.remove("varnelShared");
    peer.send("set varnelVolumePercent 50");
    ASSERT_TRUE(peer.answers("done"));
    {
        const UserDefaults file(path);
        EXPECT_EQ(file.integer("varnelVaultSizeGB"), 64);
        EXPECT_FALSE(file.contains("varnelShared")) << "a removal stays removed";
        EXPECT_EQ(file.integer("varnelVolumePercent"), 50);
        EXPECT_EQ(file.integer("varnelKept"), 2);
    }

    peer.send("remove varnelKept");
    ASSERT_TRUE(peer.answers("done"));
    window.setInteger("varnelVaultSizeGB", 128);
    {
        const UserDefaults file(path);
        EXPECT_FALSE(file.contains("varnelKept")) << "the other process's removal stays removed";
        EXPECT_EQ(file.integer("varnelVaultSizeGB"), 128);
        EXPECT_EQ(file.integer("varnelVolumePercent"), 50);
    }
    // Having written, the window reads what the other process changed.
    EXPECT_EQ(window.integer("varnelVolumePercent"), 50);
    EXPECT_FALSE(window.contains("varnelKept"));
    EXPECT_TRUE(peer.endsWell());
}

// The window sets a value again after another process changed it: the window's own copy still
// holds that value, but the file doesn't, so the set is written (a set value and a removal).
TEST(UserDefaultsTest, SettingAValueAnotherProcessChangedSinceWritesItAgain)
{
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> windowSets;
        QJsonValue inFile;
    };
    const std::vector<Case> cases{
        {"a value", [](UserDefaults& window) { window.setInteger("varnelVolumePercent", 80); }, 80},
        {"a removal", [](UserDefaults& window) { window.remove("varnelVolumePercent"); }, QJsonValue::Undefined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString path = dir.file("defaults.json");
        UserDefaults window(path);
        c.windowSets(window);
        DefaultsPeer peer(path);
        ASSERT_TRUE(peer.answers("ready"));
        peer.send("set varnelVolumePercent 20");
        ASSERT_TRUE(peer.answers("done"));
        QSignalSpy changes(&window, &UserDefaults::valueChanged);

        c.windowSets(window);
        EXPECT_EQ(UserDefaults(path).json("varnelVolumePercent"), c.inFile);
        EXPECT_EQ(window.json("varnelVolumePercent"), c.inFile);
        EXPECT_EQ(changes.count(), 0) << "the window's value was the same before and after";

        // Once the window has read the other process's value, setting its own is a change it tells.
        peer.send("set varnelVolumePercent 20");
        ASSERT_TRUE(peer.answers("done"));
        window.reload();
        c.windowSets(window);
        EXPECT_EQ(UserDefaults(path).json("varnelVolumePercent"), c.inFile);
        EXPECT_EQ(changes.count(), 1);
        EXPECT_TRUE(peer.endsWell());
    }
}

// Two processes writing different keys at the same time: every key of both is in the file.
TEST(UserDefaultsTest, TwoProcessesWritingAtOnceLoseNoKey)
{
    test::TempDir dir;
    const QString path = dir.file("config/defaults.json");
    UserDefaults window(path);
    DefaultsPeer peer(path);
    ASSERT_TRUE(peer.answers("ready"));
    constexpr int kKeysEach = 200;
    for (int index = 0; index < kKeysEach; ++index)
        peer.send("set varnelPeer" + QByteArray::number(index) + ' ' + QByteArray::number(index));
    // The peer is writing once its first answer is in; the window writes meanwhile.
    ASSERT_TRUE(peer.answers("done"));
    for (int index = 0; index < kKeysEach; ++index)
        window.setInteger(QStringLiteral("varnelWindow%1").arg(index), index);
    for (int index = 1; index < kKeysEach; ++index)
        ASSERT_TRUE(peer.answers("done"));
    EXPECT_TRUE(window.lastError().isEmpty()) << window.lastError().toStdString();
    EXPECT_TRUE(peer.endsWell());

    const UserDefaults file(path);
    QStringList lost;
    for (int index = 0; index < kKeysEach; ++index) {
        for (const QString& key : {QStringLiteral("varnelPeer%1").arg(index), QStringLiteral("varnelWindow%1").arg(index)}) {
            if (file.integer(key, -1) != index)
                lost << key;
        }
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.join(' ').toStdString();
}
