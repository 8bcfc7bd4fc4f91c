/*
 * Turns lookups, probes and installer callbacks into one status per tool, and emits rowsChanged
 * when the rows are replaced or one of them changes. An install moves its row to downloading, then
 * to failed or, through refresh(), to what the probe finds. The probe reports belong to
 * ToolProvisioning, so a refresh clears them for its other callers too.
 */
#include "mediatools/ToolSetupModel.h"

#include "mediatools/ToolProvisioning.h"

#include <QPointer>

namespace varnel {

ToolSetupModel& ToolSetupModel::shared()
{
    // Never deleted, so no destructor runs at exit, when the application object may be gone.
    static ToolSetupModel* model = new ToolSetupModel(ToolInstaller::LocateContext::current());
    return *model;
}

ToolSetupModel::ToolSetupModel(ToolInstaller::LocateContext where, QObject* parent)
    : QObject(parent)
    , m_where(std::move(where))
{
    refresh();
}

bool ToolSetupModel::isFFmpegReady() const
{
    // Only a found row counts: while ffmpeg is being installed again the answer is false.
    for (const Row& row : m_rows) {
        if (row.tool.id == QLatin1String("ffmpeg"))
            return row.status.kind == Status::Kind::found;
    }
    return false;
}

void ToolSetupModel::refresh()
{
    ToolProvisioning::clearProbeCache();
    QList<Row> rows;
    for (const ManagedTool& tool : ManagedTool::all()) {
        const auto path = ToolProvisioning::usableURL(tool.id, m_where);
        const auto version = ToolProvisioning::probedVersion(tool.id, m_where);
        if (path && version) {
            // Compares the path texts only.
            const bool managed = path->startsWith(m_where.binDirectory);
            rows.append(Row{tool, Status::found(*path, QLatin1String(managed ? kSourceManaged : kSourceSystem), *version)});
        } else {
            rows.append(Row{tool, Status::missing()});
        }
    }
    m_rows = rows;
    emit rowsChanged();
}

void ToolSetupModel::setStatus(const Status& status, const QString& toolId)
{
    for (Row& row : m_rows) {
        if (row.tool.id == toolId) {
            row.status = status;
            emit rowsChanged();
            return;
        }
    }
}

void ToolSetupModel::install(const ManagedTool& tool, InstallCompletion done)
{
    // Set before the installer starts, so a second installMissing() no longer sees the row as
    // missing.
    setStatus(Status::downloading(0), tool.id);
    // The model may be destroyed before the installer answers. The id is copied because `tool` may
    // lie in m_rows, which refresh() replaces.
    QPointer<ToolSetupModel> self(this);
    ToolInstaller::install(
        tool, m_where,
        [self, id = tool.id](double fraction) {
            if (self)
                self->setStatus(Status::downloading(fraction), id);
        },
        [self, id = tool.id, done](const std::optional<ToolInstaller::InstallError>& error) {
            if (self) {
                if (error)
                    self->setStatus(Status::failed(error->description()), id);
                else
                    self->refresh();
            }
            // Called after the row is updated, and also when the model is gone.
            if (done)
                done(error);
        });
}

void ToolSetupModel::installTool(const QString& toolId)
{
    for (const Row& row : std::as_const(m_rows)) {
        if (row.tool.id == toolId) {
            install(row.tool, {});
            return;
        }
    }
}

void ToolSetupModel::installMissing()
{
    // The ids are gathered first because installTool() changes m_rows, which can't be walked
    // meanwhile.
    QStringList missing;
    for (const Row& row : std::as_const(m_rows)) {
        if (row.status.kind == Status::Kind::missing)
            missing.append(row.tool.id);
    }
    for (const QString& id : missing)
        installTool(id);
}

} // namespace varnel
