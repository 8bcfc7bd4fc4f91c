#include "mediatools/ToolProvisioning.h"

#include "mediatools/ToolProbe.h"
#include "mediatools/ToolSetupModel.h"

#include <QCoreApplication>
#include <QHash>

namespace varnel {
namespace {

// Reports of tools that answered the probe, by tool id. Main thread only.
QHash<QString, ToolProbe::Report>& probeCache()
{
    static QHash<QString, ToolProbe::Report> cache;
    return cache;
}

// The application's acceptance predicate. Main thread only.
std::function<bool()>& termsAcceptedPredicate()
{
    static std::function<bool()> accepted;
    return accepted;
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
    if (const auto it = probeCache().constFind(toolId); it != probeCache().constEnd())
        return it->url;
    const auto candidate = ToolInstaller::locate(toolId, where);
    if (!candidate)
        return std::nullopt;
    const auto report = ToolProbe::run(*candidate, toolId);
    if (!report)
        return std::nullopt;
    probeCache().insert(toolId, *report);
    return report->url;
}

std::optional<QString> ToolProvisioning::probedVersion(const QString& toolId)
{
    return probedVersion(toolId, ToolInstaller::LocateContext::current());
}

std::optional<QString> ToolProvisioning::probedVersion(const QString& toolId, const ToolInstaller::LocateContext& where)
{
    usableURL(toolId, where);
    if (const auto it = probeCache().constFind(toolId); it != probeCache().constEnd())
        return it->version;
    return std::nullopt;
}

void ToolProvisioning::clearProbeCache()
{
    probeCache().clear();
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
