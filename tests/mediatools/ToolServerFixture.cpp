/*
 * Packs the system's own tools into zip archives, serves them from a loopback server and keeps a
 * table of pins for them. publish sets the route and the pin together, and context hands out a
 * lookup that reads the same table, so a context also sees builds published after it was made.
 */
#include "ToolServerFixture.h"

#include "platform/Crypto.h"

#include <QDir>
#include <QFile>

namespace varnel::test {

ToolServerFixture::ToolServerFixture()
    : m_pins(std::make_shared<QHash<QString, ToolCatalog::PinnedBuild>>())
{
    // Temporary files can't be created in a folder that doesn't exist, so it is made before TMPDIR
    // points to it.
    QDir().mkpath(m_dir.file(QStringLiteral("tmp")));
    m_tmp.set("TMPDIR", m_dir.file(QStringLiteral("tmp")));
}

QByteArray ToolServerFixture::paddedSystemTool(const QString& name, qint64 sizeBytes)
{
    QFile file(QStringLiteral("/usr/bin/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = file.readAll();
    // A tool that already has this size or more is left as it is.
    if (data.size() < sizeBytes)
        data.append(QByteArray(sizeBytes - data.size(), '\0'));
    return data;
}

void ToolServerFixture::publish(const QString& toolId, const QByteArray& archive, std::optional<qint64> pinnedBytes,
                                std::optional<QString> pinnedDigest)
{
    const QString path = QStringLiteral("/builds/") + toolId + QStringLiteral(".zip");
    m_server.route(path, LoopbackServer::Response{200, archive});
    ToolCatalog::PinnedBuild build;
    build.version = QStringLiteral("9.0.2");
    build.url = m_server.url(path);
    build.bytes = pinnedBytes.value_or(archive.size());
    // A digest or size passed by the caller replaces the real one, which is how a test gets a
    // mismatch.
    build.sha256 = pinnedDigest.value_or(crypto::sha256Hex(archive));
    m_pins->insert(toolId + QStringLiteral("/amd64"), build);
}

void ToolServerFixture::publishGoodBuild(const QString& toolId)
{
    publish(toolId, makeZip({ZipEntry{toolId, paddedSystemTool(toolId)}}));
}

ToolInstaller::LocateContext ToolServerFixture::context(const QStringList& systemDirectories) const
{
    ToolInstaller::LocateContext context;
    context.binDirectory = binDirectory();
    context.systemDirectories = systemDirectories;
    context.architectureKey = QStringLiteral("amd64");
    // Holds the table through its shared pointer and not through the fixture, so copies of the
    // context keep it alive.
    context.pinnedBuild = [pins = m_pins](const QString& toolId, const QString& key) -> std::optional<ToolCatalog::PinnedBuild> {
        const auto it = pins->constFind(toolId + QLatin1Char('/') + key);
        if (it == pins->constEnd())
            return std::nullopt;
        return *it;
    };
    return context;
}

} // namespace varnel::test
