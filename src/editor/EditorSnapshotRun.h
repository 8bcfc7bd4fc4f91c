#pragma once

#include "editor/EditorMode.h"
#include "editor/EditorPreview.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace varnel {

class EditorModel;

// The editor's picture self-check. "-editor-snapshot DIR -editor-fixture FILE…" builds the
// editor page in a window that never reaches the screen, loads the files, waits for the
// preview, checks that it plays and seeks ("preview-check.json"), then writes one picture of
// the page per mode (1-Audio.png … 6-Join.png) and ends the process. With
// "-editor-snapshot-secure" it draws the secure-file picker over sample rows made from the
// files instead, writes "7-Secure-files.png" and ends.
//
// Every step is a timer on the main thread, so the page keeps updating while the run waits.
// A report or picture that can't be written is named on standard error and the process ends
// with status 1 once the run is done; otherwise 0.

// The page in each mode's pose, on the current clip of length d (0 when unknown): Trim with
// the range 0.2 d … 0.7 d and the preview at 0.2 d; Split with points asked at 0.3 d and
// 0.65 d (the split rules may refuse them) and the preview at 0.3 d; any other mode with the
// preview at 0.4 d. The preview's clock is set and its player seeks exactly there.
void poseEditor(EditorMode mode, EditorModel& model, EditorPreview& preview);

// "1-Audio.png" … "6-Join.png": the mode's position in the tab order, "-", its raw value.
QString snapshotPictureName(EditorMode mode);

// "ready", "empty", "preparing(-1.0)", "unavailable(\"message\")".
QString previewPhaseText(const EditorPreviewPhase& phase);

// Plays (or pauses a playing preview) for 3 s, counted from when the preview's position first
// moves, pauses, seeks to 0.8 of the clip, waits 2 s and writes what it measured to
// `reportPath`; `done` gets whether the report was written.
void runPreviewCheck(EditorModel& model, EditorPreview& preview, const QString& reportPath,
                     std::function<void(bool written)> done);

// The snapshot steps on a page already showing `model` and `preview` in the snapshot window.
void runEditorSnapshots(const QString& folder, EditorPreview& preview, EditorModel& model);

// Reads the fixtures' tags, shows the picker in the snapshot window, waits 2 s and writes
// its picture; nothing at all without "-editor-fixture".
void runSecurePickerSnapshot(const QString& folder);

// Starts the run the launch switches ask for, once per process, and returns at once.
void startEditorSnapshotsIfRequested();

} // namespace varnel
