/*
 * Supplies the setup views with tool rows and starts installs for them. The base class works only
 * through the virtual rows() and installTool(), while ToolSetupModelSource answers from a
 * ToolSetupModel it refers to. Rows are not cached: each call converts the model's current state,
 * and the forwarded rowsChanged signal tells views when to ask again.
 */
#include "shell/ToolSetupSource.h"

#include "mediatools/ToolSetupModel.h"

namespace varnel {

void ToolSetupSource::installMissing()
{
    // rows() returns a list by value, so row changes set off by installTool() cannot disturb this
    // loop.
    for (const ToolSetupRow& row : rows()) {
        if (std::holds_alternative<ToolMissing>(row.status))
            installTool(row.tool.id);
    }
}

bool ToolSetupSource::isFFmpegReady() const
{
    // The first row with this id decides; with no such row the answer is false.
    for (const ToolSetupRow& row : rows()) {
        if (row.tool.id == QLatin1String("ffmpeg"))
            return std::holds_alternative<ToolFound>(row.status);
    }
    return false;
}

ToolSetupModelSource::ToolSetupModelSource(ToolSetupModel& model, QObject* parent)
    : ToolSetupSource(parent)
    , m_model(model)
{
    connect(&m_model, &ToolSetupModel::rowsChanged, this, &ToolSetupSource::rowsChanged);
}

QList<ToolSetupRow> ToolSetupModelSource::rows() const
{
    using Kind = ToolSetupModel::Status::Kind;
    QList<ToolSetupRow> rows;
    for (const ToolSetupModel::Row& row : m_model.rows()) {
        const ToolSetupModel::Status& status = row.status;
        // Missing is the starting value, so a kind without a case of its own would also come out
        // as missing.
        ToolStatus converted = ToolMissing{};
        switch (status.kind) {
        case Kind::found:
            converted = ToolFound{status.path, status.source, status.version};
            break;
        case Kind::downloading:
            converted = ToolDownloading{status.fraction};
            break;
        case Kind::failed:
            converted = ToolFailed{status.message};
            break;
        case Kind::missing:
            break;
        }
        rows.append(ToolSetupRow{row.tool, converted});
    }
    return rows;
}

void ToolSetupModelSource::refresh()
{
    m_model.refresh();
}

void ToolSetupModelSource::installTool(const QString& toolID)
{
    m_model.installTool(toolID);
}

void ToolSetupModelSource::installMissing()
{
    m_model.installMissing();
}

} // namespace varnel
