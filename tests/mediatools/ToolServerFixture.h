#pragma once

#include "LoopbackServer.h"
#include "ZipWriter.h"
#include "mediatools/ToolInstaller.h"
#include "support/TempDir.h"

#include <QHash>

#include <memory>

namespace varnel::test {

// A catalog of pinned tool builds served from 127.0.0.1, a managed folder and a private
// temporary folder (TMPDIR) in a temporary directory: the surroundings an install runs in, handed to the code under test.
class ToolServerFixture {
public:
    ToolServerFixture();

    // The system's own tool (ffmpeg, ffprobe) padded with zeros to `sizeBytes`: an ELF file
    // that still answers "-version" as itself.
    static QByteArray paddedSystemTool(const QString& name, qint64 sizeBytes = 10'000'000);

    // Serves `archive` for `toolId` and pins it with its real size and digest, unless other
    // values are given.
    void publish(const QString& toolId, const QByteArray& archive, std::optional<qint64> pinnedBytes = std::nullopt,
                 std::optional<QString> pinnedDigest = std::nullopt);
    // A zip holding the padded system tool at its top level under its own name.
    void publishGoodBuild(const QString& toolId);

    // binDirectory under the temporary folder, no system folders unless given, "amd64", the
    // published pins.
    ToolInstaller::LocateContext context(const QStringList& systemDirectories = {}) const;
    QString binDirectory() const { return m_dir.file(QStringLiteral("bin")); }
    LoopbackServer& server() { return m_server; }

private:
    TempDir m_dir;
    // Downloads and extraction folders go to a temporary folder of this fixture's own, so
    // tests running at the same time never see each other's files.
    ScopedEnv m_tmp;
    LoopbackServer m_server;
    std::shared_ptr<QHash<QString, ToolCatalog::PinnedBuild>> m_pins;
};

} // namespace varnel::test
