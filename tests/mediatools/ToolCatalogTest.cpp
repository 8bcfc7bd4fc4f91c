/*
 * Pins down the fixed facts the installer builds on: how a processor name becomes an architecture
 * key, which tools are managed and in what order, and which builds are pinned. A build is looked
 * up by tool id and architecture key together, so a change to either spelling would make lookups
 * miss.
 */
#include "mediatools/ToolCatalog.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(ToolCatalog, ArchitectureKeys)
{
    EXPECT_EQ(ToolCatalog::architectureKey(QStringLiteral("arm64")), QStringLiteral("arm64"));
    EXPECT_EQ(ToolCatalog::architectureKey(QStringLiteral("aarch64")), QStringLiteral("arm64"));
    EXPECT_EQ(ToolCatalog::architectureKey(QStringLiteral("x86_64")), QStringLiteral("amd64"));
    // A name that is not an ARM64 one falls back to "amd64", so callers get a key even for a
    // processor no build exists for.
    EXPECT_EQ(ToolCatalog::architectureKey(QStringLiteral("armv7l")), QStringLiteral("amd64"));
    const QString here = ToolCatalog::architectureKey();
    EXPECT_TRUE(here == QLatin1String("arm64") || here == QLatin1String("amd64"));
}

TEST(ToolCatalog, ManagedToolsInOrder)
{
    const auto& tools = ManagedTool::all();
    ASSERT_EQ(tools.size(), 2);
    EXPECT_EQ(tools[0].id, QStringLiteral("ffmpeg"));
    EXPECT_EQ(tools[0].purpose, QStringLiteral("Plays OGG, Opus, APE, WavPack and the rest of the long tail"));
    EXPECT_EQ(tools[0].payload, ManagedTool::Payload::zip);
    EXPECT_EQ(tools[0].minBytes, 10'000'000);
    EXPECT_EQ(tools[1].id, QStringLiteral("ffprobe"));
    EXPECT_EQ(tools[1].displayName, QStringLiteral("ffprobe"));
    EXPECT_EQ(tools[1].purpose, QStringLiteral("Reads tags and duration for those formats"));
    EXPECT_EQ(ManagedTool::named(QStringLiteral("ffprobe")), tools[1]);
    EXPECT_FALSE(ManagedTool::named(QStringLiteral("sox")));
}

TEST(ToolCatalog, ShipsNoUnverifiedPins)
{
    // Only verified Linux builds may be pinned; there are none, so every lookup answers nothing.
    for (const char* key : {"ffmpeg/amd64", "ffprobe/amd64", "ffmpeg/arm64", "ffprobe/arm64"}) {
        // Splits at the slash: "ffmpeg/amd64" gives tool id "ffmpeg" and key "amd64".
        const QString text = QString::fromLatin1(key);
        EXPECT_FALSE(ToolCatalog::pinnedBuild(text.section(u'/', 0, 0), text.section(u'/', 1)));
    }
    // Rules for an entry added later: the digest has 64 characters, the length of SHA-256 in hex,
    // and the download goes over https.
    for (auto it = ToolCatalog::builds().begin(); it != ToolCatalog::builds().end(); ++it) {
        EXPECT_EQ(it->sha256.size(), 64);
        EXPECT_EQ(it->url.scheme(), QStringLiteral("https"));
    }
}

} // namespace
} // namespace varnel
