#include "platform/UserDefaults.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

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
