#pragma once

#include "mediatools/ToolCatalog.h"

#include <QList>
#include <QObject>
#include <QString>

#include <variant>

namespace varnel {

// The rows of the managed tools as the Tools sheet and the status bar read them, and the
// installs they start: the face of ToolSetupModel that the views draw, so tests can drive the
// views with rows of their own. ToolSetupModelSource presents the real model. Main thread only.

struct ToolFound {
    QString path;
    QString source;  // "app-managed" or "system"
    QString version; // the first line of "-version"
    friend bool operator==(const ToolFound&, const ToolFound&) = default;
};
struct ToolDownloading {
    double fraction = 0; // 0…1
    friend bool operator==(const ToolDownloading&, const ToolDownloading&) = default;
};
struct ToolFailed {
    QString message;
    friend bool operator==(const ToolFailed&, const ToolFailed&) = default;
};
struct ToolMissing {
    friend bool operator==(const ToolMissing&, const ToolMissing&) = default;
};
using ToolStatus = std::variant<ToolFound, ToolDownloading, ToolFailed, ToolMissing>;

struct ToolSetupRow {
    ManagedTool tool;
    ToolStatus status;
    friend bool operator==(const ToolSetupRow&, const ToolSetupRow&) = default;
};

class ToolSetupSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // One row per managed tool, ffmpeg then ffprobe.
    virtual QList<ToolSetupRow> rows() const = 0;
    // Probes both tools again; downloading and failed rows become found or missing.
    virtual void refresh() = 0;
    // Starts an install of the tool; returns at once. A failure shows only on its row.
    virtual void installTool(const QString& toolID) = 0;
    // installTool for every row that is missing (a failed row is not retried).
    virtual void installMissing();

    // True only when the ffmpeg row is found.
    bool isFFmpegReady() const;

signals:
    void rowsChanged();
};

class ToolSetupModel;

// ToolSetupModel as a ToolSetupSource: its rows converted, its operations passed on.
class ToolSetupModelSource final : public ToolSetupSource {
    Q_OBJECT
public:
    // `model` must outlive the source.
    explicit ToolSetupModelSource(ToolSetupModel& model, QObject* parent = nullptr);

    QList<ToolSetupRow> rows() const override;
    void refresh() override;
    void installTool(const QString& toolID) override;
    void installMissing() override;

private:
    ToolSetupModel& m_model;
};

} // namespace varnel
