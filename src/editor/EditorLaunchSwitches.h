#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// The editor's self-check switches, read from a launch argument list (switches compared as
// whole strings). A relative path resolves against `workingDirectory`. The forms without an
// argument list read the process's arguments and the current folder afresh at every call.
// Pure; any thread.
//
//   "-editor-run" REPORT SCENARIO FILE…   a scenario run of the conversion queue
//   "-editor-snapshot" DIR                a snapshot run of the editor's views
//   "-editor-fixture" FILE…               the files a snapshot run (or the page) loads
//   "-editor-mode" MODE                   the mode the page starts in
//   "-editor-snapshot-secure"             the snapshot of the secure-file picker (no value)
//
// A FILE… list runs up to, not including, the next argument that begins with "-". Only the
// first "-editor-run", "-editor-snapshot" and "-editor-fixture" count.

struct EditorRunRequest {
    QString report;     // absolute path of the report file
    QString scenario;   // as given, even when it begins with "-"
    QStringList files;  // absolute paths, in order

    bool operator==(const EditorRunRequest&) const = default;
};

// The run asked for by the first "-editor-run", when at least two arguments follow it.
std::optional<EditorRunRequest> editorRunRequest(const QStringList& arguments, const QString& workingDirectory);

// The folder after the first "-editor-snapshot", whatever that argument holds; none when the
// switch is absent or its first occurrence is the last argument.
std::optional<QString> editorSnapshotDirectory(const QStringList& arguments, const QString& workingDirectory);
std::optional<QString> editorSnapshotDirectory();

// Whether the launch is a snapshot run: editorSnapshotDirectory gives a folder.
bool isEditorSnapshotRun(const QStringList& arguments);
bool isEditorSnapshotRun();

// The files after the first "-editor-fixture"; none without the switch.
std::optional<QStringList> editorFixtureFiles(const QStringList& arguments, const QString& workingDirectory);

// The positions of every editor switch and of every argument one of them takes, at each
// occurrence: none of these is ever a file to open.
QSet<qsizetype> editorSwitchArgumentPositions(const QStringList& arguments);

} // namespace varnel
