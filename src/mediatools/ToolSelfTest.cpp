/*
 * Puts each managed tool through a fresh install and a trial run, one at a time, and adds the
 * outcomes up to an exit status. The installer reports through callbacks, so a local event loop
 * holds each round until the completion has arrived. ToolProvisioning then looks the tool up and
 * probes it. A tool that fails is reported and the next one still gets its turn, but the result
 * stays FAIL.
 */
#include "mediatools/ToolSelfTest.h"

#include "mediatools/ToolProvisioning.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace varnel {
namespace {

QString seconds(const QElapsedTimer& timer)
{
    // One decimal with a point, whatever the locale.
    return QString::number(static_cast<double>(timer.elapsed()) / 1000.0, 'f', 1);
}

} // namespace

int runToolSelfTest()
{
    QTextStream out(stdout);
    const int status = runToolSelfTest(ToolInstaller::LocateContext::current(), out);
    std::fflush(stdout);
    return status;
}

int runToolSelfTest(const ToolInstaller::LocateContext& where, QTextStream& out)
{
    const auto line = [&out](const QString& text) {
        out << QStringLiteral("VARNEL-TOOLS ") << text << '\n';
        out.flush();
    };
    line(QStringLiteral("architecture: ") + where.architectureKey);
    line(QStringLiteral("managed bin: ") + where.binDirectory);
    const bool managedOnly = where.launchArguments.contains(QLatin1String(ToolInstaller::kManagedOnlySwitch));
    line(QStringLiteral("ignoring system copies: ") + QLatin1String(managedOnly ? "true" : "false"));

    bool passed = true;
    for (const ManagedTool& tool : ManagedTool::all()) {
        const QString prefix = tool.id + QStringLiteral(": ");
        QFile::remove(where.binDirectory + QLatin1Char('/') + tool.id);
        ToolProvisioning::clearProbeCache();
        const auto build = where.pinnedBuild ? where.pinnedBuild(tool.id, where.architectureKey) : std::nullopt;
        if (!build) {
            line(prefix + QStringLiteral("FAIL — no download URL"));
            passed = false;
            continue;
        }
        line(prefix + QStringLiteral("downloading from ") + build->url.toString());

        QElapsedTimer timer;
        timer.start();
        // Keeps the transfer line to one per tool, however often a fraction of 1.0 is reported.
        bool transferReported = false;
        bool finished = false;
        std::optional<ToolInstaller::InstallError> error;
        QEventLoop loop;
        ToolInstaller::install(
            tool, where,
            [&](double fraction) {
                if (fraction >= 1.0 && !transferReported) {
                    transferReported = true;
                    line(prefix + QStringLiteral("transfer done in ") + seconds(timer) + QLatin1Char('s'));
                }
            },
            [&](const std::optional<ToolInstaller::InstallError>& outcome) {
                error = outcome;
                finished = true;
                loop.quit();
            });
        // The completion may already have run inside install(). Its quit() has no effect on a loop
        // that isn't running yet, so exec() would then wait for a quit that never comes.
        if (!finished)
            loop.exec();

        if (error) {
            line(prefix + QStringLiteral("FAIL — ") + error->description());
            passed = false;
            continue;
        }
        // Read before the probe, so the time covers the download and the install but not the trial
        // run.
        const QString took = seconds(timer);
        // A passed report is kept by tool and path, not by content: one made before the install
        // would still answer for the new file. The first call below runs the probe, the second
        // reads the report it kept.
        ToolProvisioning::clearProbeCache();
        const auto path = ToolProvisioning::usableURL(tool.id, where);
        const auto version = ToolProvisioning::probedVersion(tool.id, where);
        if (!path || !version) {
            line(prefix + QStringLiteral("FAIL — installed but does not run"));
            passed = false;
            continue;
        }
        line(prefix + QStringLiteral("OK in ") + took + QStringLiteral("s — ") + *version);
        line(prefix + QString::number(QFileInfo(*path).size()) + QStringLiteral(" bytes at ") + *path);
    }
    line(QStringLiteral("RESULT: ") + QLatin1String(passed ? "PASS" : "FAIL"));
    out.flush();
    return passed ? 0 : 1;
}

} // namespace varnel
