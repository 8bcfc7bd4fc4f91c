/*
 * Exercises the order in which ToolInstaller::locate looks for a tool: the managed copy first,
 * provided its pin file matches the build in the catalog, then the system folders from first to
 * last. The fixture builds a LocateContext on temporary folders with its own pin lookup, so the
 * tools of the machine play no part. The closing test goes the other way and uses the default
 * context with the real folders.
 */
#include "mediatools/ToolInstaller.h"

#include "ToolProcessTestScripts.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace varnel {
namespace {

const QString kDigest(64, u'c');

class ToolLocate : public ::testing::Test {
protected:
    // The order of systemDirectories is what the tests rely on: homebrew, then local, then usr.
    // Only ffmpeg for amd64 has a build, so any other tool counts as unknown to the catalog.
    void SetUp() override
    {
        for (const char* folder : {"bin", "homebrew", "local", "usr"})
            QDir().mkpath(m_root.file(QString::fromLatin1(folder)));
        m_context.binDirectory = m_root.file(QStringLiteral("bin"));
        m_context.systemDirectories = {m_root.file(QStringLiteral("homebrew")), m_root.file(QStringLiteral("local")),
                                       m_root.file(QStringLiteral("usr"))};
        m_context.architectureKey = QStringLiteral("amd64");
        m_context.pinnedBuild = [](const QString& toolId, const QString& key) -> std::optional<ToolCatalog::PinnedBuild> {
            if (toolId != QLatin1String("ffmpeg") || key != QLatin1String("amd64"))
                return std::nullopt;
            return ToolCatalog::PinnedBuild{QStringLiteral("9.0.2"), QUrl(), kDigest, 1};
        };
    }

    // Puts a small script into one of the folders and returns its path, for comparison with what
    // locate answers.
    QString tool(const char* folder, const char* name = "ffmpeg")
    {
        return test::writeScript(m_root, QStringLiteral("%1/%2").arg(QLatin1String(folder), QLatin1String(name)),
                                 "exit 0");
    }
    void pin(const QByteArray& digest) { m_root.write(QStringLiteral("bin/ffmpeg.pin"), digest); }

    test::TempDir m_root;
    ToolInstaller::LocateContext m_context;
};

TEST_F(ToolLocate, PinnedManagedCopyWins)
{
    const QString managed = tool("bin");
    tool("usr");
    // The line break after the digest must not spoil the match.
    pin(kDigest.toUtf8() + "\n");
    EXPECT_EQ(ToolInstaller::locate(QStringLiteral("ffmpeg"), m_context), managed);
}

// A managed copy with no pin, or with the pin of a different build, is skipped in favour of the
// first system copy. With the managed-only argument the system copies drop out as well, and since
// the pin is still the wrong one nothing is left to return.
TEST_F(ToolLocate, UnpinnedManagedCopyIsPassedOver)
{
    tool("bin");
    const QString local = tool("local");
    tool("usr");
    EXPECT_EQ(ToolInstaller::locate(QStringLiteral("ffmpeg"), m_context), local);

    pin(QByteArray(64, 'd')); // pinned by an older catalog
    EXPECT_EQ(ToolInstaller::locate(QStringLiteral("ffmpeg"), m_context), local);

    m_context.launchArguments = {QStringLiteral("varnel"), QStringLiteral("-tools-managed-only")};
    EXPECT_EQ(ToolInstaller::locate(QStringLiteral("ffmpeg"), m_context), std::nullopt);
}

// Copies are added from the last folder to the first, so each new one has to take over from the
// one found before. ffprobe exists in none of them and gives nothing.
TEST_F(ToolLocate, SystemFoldersInOrder)
{
    const QString usr = tool("usr");
    EXPECT_EQ(ToolInstaller::locate(QStringLiteral("ffmpeg"), m_context), usr);
    const QString local = tool("local");
    EXPECT_EQ(ToolInstaller::locate(QStringLiteral("ffmpeg"), m_context), local);
    const QString homebrew = tool("homebrew");
    EXPECT_EQ(ToolInstaller::locate(QStringLiteral("ffmpeg"), m_context), homebrew);
    EXPECT_EQ(ToolInstaller::locate(QStringLiteral("ffprobe"), m_context), std::nullopt);
}

// Three candidates ahead of usr fall out for different reasons: the managed copy has a matching
// pin but lost its execute permission, the homebrew one is an ordinary file, and the local one is
// a folder. The search must go on past each instead of stopping there.
TEST_F(ToolLocate, NonExecutableFilesAreNotTools)
{
    const QString managed = tool("bin");
    pin(kDigest.toUtf8());
    QFile::setPermissions(managed, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_root.write(QStringLiteral("homebrew/ffmpeg"), "not executable");
    QDir().mkpath(m_root.file(QStringLiteral("local/ffmpeg"))); // a folder, not a file
    const QString usr = tool("usr");
    EXPECT_EQ(ToolInstaller::locate(QStringLiteral("ffmpeg"), m_context), usr);
}

// The pin file holds a digest that would do for ffmpeg, but with no build for sox there is nothing
// to compare it with, so the managed copy does not count.
TEST_F(ToolLocate, ToolOutsideTheCatalogOnlyFindsSystemCopies)
{
    tool("bin", "sox");
    m_root.write(QStringLiteral("bin/sox.pin"), kDigest.toUtf8());
    const QString usr = tool("usr", "sox");
    EXPECT_EQ(ToolInstaller::locate(QStringLiteral("sox"), m_context), usr);
}

TEST(ToolLocateDefaults, RealSurroundings)
{
    EXPECT_EQ(ToolInstaller::systemDirectories(),
              QStringList({QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
                           QStringLiteral("/usr/bin")}));
    test::TempDir data;
    // Moves the data folder to an empty temporary one, so a managed copy of the current user
    // cannot answer the lookup below.
    test::ScopedEnv env("XDG_DATA_HOME", data.path());
    EXPECT_EQ(ToolInstaller::binDirectory(), data.path() + QStringLiteral("/Olvex Varnel/bin"));
    // Asking for the path must not create the folder.
    EXPECT_FALSE(QDir(ToolInstaller::binDirectory()).exists());
    // With no pins shipped, the lookup answers the system's own ffprobe.
    const auto found = ToolInstaller::locate(QStringLiteral("ffprobe"));
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(found->endsWith(QLatin1String("/ffprobe")));
}

} // namespace
} // namespace varnel
