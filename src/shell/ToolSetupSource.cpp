#include "shell/ToolSetupSource.h"

#include "mediatools/ToolInstaller.h"
#include "mediatools/ToolProbe.h"

#include <QPointer>

namespace varnel {

void ToolSetupSource::installMissing()
{
    for (const ToolSetupRow& row : rows()) {
        if (std::holds_alternative<ToolMissing>(row.status))
            installTool(row.tool.id);
    }
}

bool ToolSetupSource::isFFmpegReady() const
{
    for (const ToolSetupRow& row : rows()) {
        if (row.tool.id == QLatin1String("ffmpeg"))
            return std::holds_alternative<ToolFound>(row.status);
    }
    return false;
}

StandInToolSetup::StandInToolSetup(QObject* parent)
    : ToolSetupSource(parent)
{
    refresh();
}

void StandInToolSetup::refresh()
{
    QList<ToolSetupRow> rows;
    const QString managed = ToolInstaller::binDirectory();
    for (const ManagedTool& tool : ManagedTool::all()) {
        ToolStatus status = ToolMissing{};
        if (const std::optional<QString> path = ToolInstaller::locate(tool.id)) {
            if (const std::optional<ToolProbe::Report> report = ToolProbe::run(*path, tool.id)) {
                const QString source = path->startsWith(managed) ? QStringLiteral("app-managed") : QStringLiteral("system");
                status = ToolFound{*path, source, report->version};
            }
        }
        rows.append(ToolSetupRow{tool, status});
    }
    m_rows = rows;
    emit rowsChanged();
}

void StandInToolSetup::installTool(const QString& toolID)
{
    const std::optional<ManagedTool> tool = ManagedTool::named(toolID);
    if (!tool)
        return;
    setStatus(toolID, ToolDownloading{0});
    QPointer<StandInToolSetup> self(this);
    ToolInstaller::install(
        *tool,
        [self, toolID](double fraction) {
            if (self)
                self->setStatus(toolID, ToolDownloading{fraction});
        },
        [self, toolID](const std::optional<ToolInstaller::InstallError>& error) {
            if (!self)
                return;
            if (error)
                self->setStatus(toolID, ToolFailed{error->description()});
            else
                self->refresh();
        },
        this);
}

void StandInToolSetup::setStatus(const QString& toolID, const ToolStatus& status)
{
    for (ToolSetupRow& row : m_rows) {
        if (row.tool.id == toolID) {
            row.status = status;
            emit rowsChanged();
            return;
        }
    }
}

} // namespace varnel
