// The lookup half of ToolInstaller: which copy of a tool to run.
#include "mediatools/ToolInstaller.h"

#include "mediatools/ToolPin.h"
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

// A regular file (after links) the current user may execute.
bool isExecutableFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    // stat() follows links, so a link counts as what it points to; the regular-file test keeps out
    // folders, whose execute bit would pass access().
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::access(name.constData(), X_OK) == 0;
}

} // namespace

ToolInstaller::LocateContext ToolInstaller::LocateContext::current()
{
    LocateContext context;
    context.binDirectory = ToolInstaller::binDirectory();
    context.systemDirectories = ToolInstaller::systemDirectories();
    // arguments() needs an application object. Without one the list stays empty, so the
    // managed-only switch counts as not given.
    if (QCoreApplication::instance())
        context.launchArguments = QCoreApplication::arguments();
    context.architectureKey = ToolCatalog::architectureKey();
    context.pinnedBuild = [](const QString& toolId, const QString& key) { return ToolCatalog::pinnedBuild(toolId, key); };
    return context;
}

std::optional<QString> ToolInstaller::locate(const QString& toolId)
{
    return locate(toolId, LocateContext::current());
}

std::optional<QString> ToolInstaller::locate(const QString& toolId, const LocateContext& context)
{
    const QString managed = context.binDirectory + u'/' + toolId;
    // The tests run left to right: the pin is read only when the file is executable, and an empty
    // `pinnedBuild` is never called, which would throw.
    if (isExecutableFile(managed) && context.pinnedBuild
        && ToolPin::matches(toolId, context.binDirectory, context.pinnedBuild(toolId, context.architectureKey))) {
        return managed;
    }
    // Comes after the managed copy, so the switch rules out system copies only.
    if (context.launchArguments.contains(QLatin1String(kManagedOnlySwitch)))
        return std::nullopt;
    // System copies need no pin, and folder order decides: with ffmpeg in both /usr/local/bin and
    // /usr/bin, the default list gives /usr/local/bin/ffmpeg.
    for (const QString& folder : context.systemDirectories) {
        const QString candidate = folder + u'/' + toolId;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString ToolInstaller::binDirectory()
{
    return AppPaths::appSupportFile(QStringLiteral("bin"));
}

QStringList ToolInstaller::systemDirectories()
{
    return {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")};
}

} // namespace varnel
