/*
 * Holds the fixed list of installable tools and finds the pinned build for a tool on a given
 * machine. The machine name is first reduced to an architecture key, which is joined to the tool's
 * id for the table lookup: "ffmpeg" on "aarch64" is looked up as "ffmpeg/arm64".
 */
#include "mediatools/ToolCatalog.h"

#include <sys/utsname.h>

namespace varnel {

const QList<ManagedTool>& ManagedTool::all()
{
    static const QList<ManagedTool> tools{
        {QStringLiteral("ffmpeg"), QStringLiteral("ffmpeg"),
         QStringLiteral("Plays OGG, Opus, APE, WavPack and the rest of the long tail"), Payload::zip, 10'000'000},
        {QStringLiteral("ffprobe"), QStringLiteral("ffprobe"), QStringLiteral("Reads tags and duration for those formats"),
         Payload::zip, 10'000'000},
    };
    return tools;
}

std::optional<ManagedTool> ManagedTool::named(const QString& id)
{
    // A linear search over the short list, matching the id exactly and case-sensitively.
    for (const ManagedTool& tool : all()) {
        if (tool.id == id)
            return tool;
    }
    return std::nullopt;
}

const QHash<QString, ToolCatalog::PinnedBuild>& ToolCatalog::builds()
{
    static const QHash<QString, PinnedBuild> table;
    return table;
}

std::optional<ToolCatalog::PinnedBuild> ToolCatalog::pinnedBuild(const QString& toolId, const QString& architectureKey)
{
    const auto& table = builds();
    const auto found = table.constFind(toolId + u'/' + architectureKey);
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}

QString ToolCatalog::architectureKey(const QString& machine)
{
    if (machine == QLatin1String("arm64") || machine == QLatin1String("aarch64"))
        return QStringLiteral("arm64");
    return QStringLiteral("amd64");
}

QString ToolCatalog::architectureKey()
{
    utsname name{};
    // When uname fails, the empty name matches neither ARM spelling and so falls to "amd64".
    if (uname(&name) != 0)
        return architectureKey(QString());
    return architectureKey(QString::fromLocal8Bit(name.machine));
}

} // namespace varnel
