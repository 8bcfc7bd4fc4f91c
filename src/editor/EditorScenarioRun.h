#pragma once

#include "convert/ConvertJob.h"
#include "editor/EditorLaunchSwitches.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace varnel {

class ConvertModel;

// A self-check of the editor's export side: one fixed scenario of queue operations on the
// files of "-editor-run", a wait until the queue has nothing more to do, a JSON report, then
// the end of the process.
//
//   "all" (3 files)        an export, a crop, a turn, an export with music, a clip split and a
//                          join of the first three files
//   "joinsizes" (any)      one join of all files per join size, 1.5 s apart
//   "mkvtabs" (2 files)    audio conversion, export, trim, split, crop and join
//   "secureclose" (1 file) an export, stopped 8 s later by the Secure Mode stop of its folder
//   "bigjoin" (any)        one join of all files
// Any other name, or too few files, writes {"error" : "unknown scenario or too few files"}.
//
// The steps and waits are timers on the main thread; the queue keeps running between them.
// The report is written atomically; `finished` gets 0, or 1 when it couldn't be written.
class EditorScenarioRun : public QObject {
    Q_OBJECT
public:
    using Finished = std::function<void(int exitCode)>;

    EditorScenarioRun(ConvertModel& queue, EditorRunRequest request, Finished finished, QObject* parent = nullptr);

    void start();

    // "done", "waiting", "running(0.25)" (progress as the shortest decimal with at least one
    // digit after the point), or "failed: " and the message.
    static QString stateText(const ConvertJob::State& state);

private:
    void runAll();
    void runJoinSizes(int step);
    void runMkvTabs();
    void runSecureClose();
    void runBigJoin();

    // Calls `next` after `milliseconds` on the main thread, unless the queue is gone.
    void after(int milliseconds, std::function<void()> next);
    // Looks once a second until the queue runs nothing, holds no waiting job and has no
    // operation still probing, then writes the scenario report.
    void waitForQueue();
    void writeScenarioReport();
    void writeSecureCloseReport(qint64 stopStartedMs);
    void finish(const QJsonObject& report);

    QPointer<ConvertModel> m_queue;
    const EditorRunRequest m_request;
    Finished m_finished;
    QElapsedTimer m_clock;
};

// Runs the scenario in `request` on the application's queue; the process ends with the
// report's exit status. Main thread.
void runEditorScenario(const EditorRunRequest& request);

// Starts the run that "-editor-run REPORT SCENARIO FILE…" asks for, once per process, and
// returns at once; nothing happens without the switch or with fewer than two values after it.
void startEditorRunIfRequested();

} // namespace varnel
