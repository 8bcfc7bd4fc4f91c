#pragma once

#include "mediatools/ToolCatalog.h"
#include "mediatools/ToolInstaller.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace varnel {

// The state behind the Tools sheet and the status bar's tools chip: one row per managed tool
// (ffmpeg, then ffprobe) with its status, and the installs that show their progress on the
// rows. Every install except the self-test's goes through it, also those that
// ToolProvisioning::ensure starts for a playback or a conversion.
//
// Main thread only. refresh() runs the tools' version probes on the calling thread.
class ToolSetupModel : public QObject {
    Q_OBJECT
public:
    struct Status {
        enum class Kind { found, downloading, failed, missing };
        Kind kind = Kind::missing;
        QString path;        // found: the executable
        QString source;      // found: "app-managed" or "system"
        QString version;     // found: the first line of its "-version" output
        double fraction = 0; // downloading: 0...1
        QString message;     // failed: the error's description

        static Status found(QString path, QString source, QString version)
        {
            return {Kind::found, std::move(path), std::move(source), std::move(version), 0, {}};
        }
        static Status downloading(double fraction) { return {Kind::downloading, {}, {}, {}, fraction, {}}; }
        static Status failed(QString message) { return {Kind::failed, {}, {}, {}, 0, std::move(message)}; }
        static Status missing() { return {}; }
        friend bool operator==(const Status&, const Status&) = default;
    };

    struct Row {
        ManagedTool tool;
        Status status;
        friend bool operator==(const Row&, const Row&) = default;
    };

    static constexpr const char* kSourceManaged = "app-managed";
    static constexpr const char* kSourceSystem = "system";

    // The application's model over the real surroundings; created (and refreshed) on first use.
    static ToolSetupModel& shared();
    // A model over `where` (tests pass a loopback catalog and a temporary folder); refreshed
    // at once.
    explicit ToolSetupModel(ToolInstaller::LocateContext where, QObject* parent = nullptr);

    const QList<Row>& rows() const { return m_rows; }
    bool isFFmpegReady() const;
    const ToolInstaller::LocateContext& where() const { return m_where; }

    // Forgets the kept probe reports and rebuilds every row from the lookup and the probe.
    void refresh();

    using InstallCompletion = std::function<void(const std::optional<ToolInstaller::InstallError>&)>;
    // Installs `tool` while its row shows the download; refreshes on success, shows the
    // error on the row on failure, then calls `done` with the outcome.
    void install(const ManagedTool& tool, InstallCompletion done);
    // Starts an install whose failure is shown only on the row. Unknown ids start nothing.
    void installTool(const QString& toolId);
    // Installs every tool whose row is missing (not failed ones), all at once.
    void installMissing();
    // Replaces the status of the first row of `toolId`; nothing for an unknown id.
    void setStatus(const Status& status, const QString& toolId);

signals:
    void rowsChanged();

private:
    const ToolInstaller::LocateContext m_where;
    QList<Row> m_rows;
};

} // namespace varnel
