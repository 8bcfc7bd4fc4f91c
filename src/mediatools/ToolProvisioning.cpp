#include "mediatools/ToolProvisioning.h"

#include "mediatools/ToolProbe.h"
#include "mediatools/ToolSetupModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <utility>

#include <sys/stat.h>

namespace varnel {
namespace {

// A tool id and the file the lookup found for it: what one probe answers for. The lookups of
// two contexts (another managed folder, system copies switched off) may find different files.
using ProbedFile = std::pair<QString, QString>;

// Reports of files that answered the probe as their tool. Main thread only.
QHash<ProbedFile, ToolProbe::Report>& probeCache()
{
    static QHash<ProbedFile, ToolProbe::Report> cache;
    return cache;
}

// The application's acceptance predicate. Main thread only.
std::function<bool()>& termsAcceptedPredicate()
{
    static std::function<bool()> accepted;
    return accepted;
}

// What identifies one version of a tool file: a replaced or rewritten file differs in at
// least one of these.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static std::optional<FileStamp> of(const QString& path)
    {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    }
    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// Tool files whose probe failed, with the file as it was then, so a broken tool isn't run
// again on every lookup (on the main thread) until its file changes. Main thread only.
QHash<ProbedFile, FileStamp>& failedProbes()
{
    static QHash<ProbedFile, FileStamp> failed;
    return failed;
}

// The report of the file the lookup finds for the tool, probing it unless it was probed.
std::optional<ToolProbe::Report> reportFor(const QString& toolId, const ToolInstaller::LocateContext& where)
{
    const auto candidate = ToolInstaller::locate(toolId, where);
    if (!candidate)
        return std::nullopt;
    const ProbedFile file{toolId, *candidate};
    if (const auto it = probeCache().constFind(file); it != probeCache().constEnd())
        return *it;
    const auto stamp = FileStamp::of(*candidate);
    if (const auto failed = failedProbes().constFind(file); stamp && failed != failedProbes().constEnd() && *failed == *stamp)
        return std::nullopt;
    const auto report = ToolProbe::run(*candidate, toolId);
    if (!report) {
        if (stamp)
            failedProbes().insert(file, *stamp);
        return std::nullopt;
    }
    failedProbes().remove(file);
    probeCache().insert(file, *report);
    return report;
}

} // namespace

QString ToolProvisioning::ProvisionError::description() const
{
    switch (kind) {
    case Kind::unknownTool:
        return toolId + QStringLiteral(" isn't a tool Varnel knows how to install.");
    case Kind::unusableAfterInstall:
        return toolId + QStringLiteral(" was downloaded but wouldn't run. Try Tool Setup again, or install ") + toolId
            + QStringLiteral(" yourself.");
    case Kind::termsNotAccepted:
        return QStringLiteral("Accept the licence terms in the main window before Varnel downloads ") + toolId
            + QLatin1Char('.');
    case Kind::installFailed:
        return install ? install->description() : QString();
    }
    return {};
}

ToolProvisioning::Environment ToolProvisioning::Environment::current()
{
    return Environment{ToolInstaller::LocateContext::current(), [] {
                           const std::function<bool()>& accepted = termsAcceptedPredicate();
                           return accepted && accepted();
                       },
                       &ToolSetupModel::shared()};
}

void ToolProvisioning::setTermsAccepted(std::function<bool()> accepted)
{
    termsAcceptedPredicate() = std::move(accepted);
}

std::optional<QString> ToolProvisioning::usableURL(const QString& toolId)
{
    return usableURL(toolId, ToolInstaller::LocateContext::current());
}

std::optional<QString> ToolProvisioning::usableURL(const QString& toolId, const ToolInstaller::LocateContext& where)
{
    if (const auto report = reportFor(toolId, where))
        return report->url;
    return std::nullopt;
}

std::optional<QString> ToolProvisioning::probedVersion(const QString& toolId)
{
    return probedVersion(toolId, ToolInstaller::LocateContext::current());
}

std::optional<QString> ToolProvisioning::probedVersion(const QString& toolId, const ToolInstaller::LocateContext& where)
{
    if (const auto report = reportFor(toolId, where))
        return report->version;
    return std::nullopt;
}

void ToolProvisioning::clearProbeCache()
{
    probeCache().clear();
    failedProbes().clear();
}

void ToolProvisioning::ensure(const QString& toolId, EnsureCompletion done, QObject* context)
{
    ensure(toolId, Environment::current(), std::move(done), context);
}

void ToolProvisioning::ensure(const QString& toolId, const Environment& environment, EnsureCompletion done,
                              QObject* context)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    const auto answer = [receiver, done](std::optional<QString> path, std::optional<ProvisionError> error) {
        QMetaObject::invokeMethod(receiver, [done, path, error] { done(path, error); }, Qt::QueuedConnection);
    };
    // A tool already on the machine is used without any acceptance check.
    if (const auto path = usableURL(toolId, environment.where)) {
        answer(path, std::nullopt);
        return;
    }
    if (!environment.termsAccepted || !environment.termsAccepted()) {
        answer(std::nullopt, ProvisionError{ProvisionError::Kind::termsNotAccepted, toolId, std::nullopt});
        return;
    }
    const auto tool = ManagedTool::named(toolId);
    if (!tool || !environment.setup) {
        answer(std::nullopt, ProvisionError{ProvisionError::Kind::unknownTool, toolId, std::nullopt});
        return;
    }
    const ToolInstaller::LocateContext where = environment.where;
    environment.setup->install(*tool, [answer, toolId, where](const std::optional<ToolInstaller::InstallError>& error) {
        if (error) {
            answer(std::nullopt, ProvisionError{ProvisionError::Kind::installFailed, toolId, error});
            return;
        }
        clearProbeCache();
        if (const auto path = usableURL(toolId, where))
            answer(path, std::nullopt);
        else
            answer(std::nullopt, ProvisionError{ProvisionError::Kind::unusableAfterInstall, toolId, std::nullopt});
    });
}

} // namespace varnel
