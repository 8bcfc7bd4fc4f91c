#pragma once

#include <QHash>
#include <QString>

#include <functional>

class QWidget;

namespace varnel {

class LibraryModel;
struct ShellLinks;

// What a page builder is given by the shell.
struct WorkspacePageContext {
    LibraryModel* library = nullptr;
    const ShellLinks* links = nullptr;
    // Shows Library's Songs page filtered to the name (albums, artists and genres call it).
    std::function<void(const QString& name)> drillDown;
};

// The builders of the pages behind the workspace segments, by segment id. The page folders
// register theirs at start-up (before the shell is made); a segment without a builder shows
// an empty state saying the page is not part of this build. Main thread only.
class WorkspacePages {
public:
    using Builder = std::function<QWidget*(const WorkspacePageContext& context)>;

    // The application's registry.
    static WorkspacePages& shared();

    void registerPage(const QString& segmentID, Builder builder);
    bool has(const QString& segmentID) const { return m_builders.contains(segmentID); }
    // The page for `segmentID`, or the empty state titled `title` with `systemImage`.
    QWidget* build(const QString& segmentID, const QString& title, const QString& systemImage,
                   const WorkspacePageContext& context) const;

private:
    QHash<QString, Builder> m_builders;
};

} // namespace varnel
