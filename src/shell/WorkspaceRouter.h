#pragma once

#include "shell/Workspace.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace varnel {

// The main window's navigation state: which workspace is shown, the segment last chosen in
// each workspace and whether the command palette is open. Nothing of it is stored; every
// launch starts afresh. The workspace shell owns the one instance; code elsewhere steers it
// through AppNotifications. Main thread only.
class WorkspaceRouter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedWorkspaceID READ selectedWorkspaceID NOTIFY selectedWorkspaceIDChanged)
    Q_PROPERTY(bool isPaletteOpen READ isPaletteOpen WRITE setPaletteOpen NOTIFY isPaletteOpenChanged)
public:
    // Starts on Convert when `launchArguments` hold "-editor-fixture" or "-editor-run" exactly,
    // else on Library; the palette closed, no segment remembered.
    explicit WorkspaceRouter(const QStringList& launchArguments, QObject* parent = nullptr);

    QString selectedWorkspaceID() const { return m_selectedWorkspaceID; }
    bool isPaletteOpen() const { return m_isPaletteOpen; }
    const QHash<QString, QString>& segmentSelections() const { return m_segmentSelections; }

    // Shows `workspaceID` (stored as given, even when the catalogue lacks it), remembers
    // `segmentID` for it when given, and closes the palette.
    void open(const QString& workspaceID, const std::optional<QString>& segmentID = std::nullopt);
    // The segment to show for `workspace`: the remembered one when the workspace has it, else
    // its first; none for a workspace without segments. A foreign remembered id is kept.
    std::optional<QString> selectedSegment(const Workspace& workspace) const;

    // The segment bar's pick: remembers the segment, leaves the palette as it is.
    void rememberSegment(const QString& workspaceID, const QString& segmentID);
    void setPaletteOpen(bool open);
    void togglePalette() { setPaletteOpen(!m_isPaletteOpen); }

    // The answer to "varnel.openWorkspace": `object` must be a string (else ignored); the
    // user info's "segmentID" counts only when it is a string.
    void openFromNotification(const QVariant& object, const QVariantMap& userInfo);
    // Answers the two workspace notifications of AppNotifications::shared() from now on.
    void followNotifications();

signals:
    void selectedWorkspaceIDChanged();
    void isPaletteOpenChanged();
    void segmentSelectionsChanged();

private:
    QString m_selectedWorkspaceID;
    bool m_isPaletteOpen = false;
    QHash<QString, QString> m_segmentSelections;
};

} // namespace varnel
