#pragma once

#include "mediatools/OpenedFile.h"

#include <QtGlobal>

class QProcess;

namespace varnel {

// The tool children this program has running (ffmpeg, ffprobe). Each child leads its own
// process group, so a signal to the group also reaches whatever the child started, and none
// outlives the program: every group still listed is killed when the application is about to
// quit, and the kernel kills a child whose parent dies without quitting.
//
// Thread-safe: short jobs start their children on worker threads, conversions on the main
// thread.
namespace tool_children {

// Call before QProcess::start(): the child becomes the leader of a new process group and
// asks to be killed when the thread that started it ends (the caller keeps that thread
// until the child has exited). Each of `inherited` stays open in the child under the same
// number (the tool reads it as "/dev/fd/<n>"); the caller keeps them open until the child has
// started.
void prepare(QProcess& process, const OpenedFiles& inherited = {});

// Lists a started child (by its pid, which is also its group's id) until `remove`. The first
// call made while an application object exists hooks `killAll` to its quit.
void add(qint64 pid);
void remove(qint64 pid);
// Whether the child is listed now (it is listed just after it started, not before).
bool isListed(qint64 pid);

// Sends `signal` to the child's whole process group.
void signalGroup(qint64 pid, int signal);

// SIGKILL to the group of every listed child. The children are still reaped by their owners.
void killAll();

} // namespace tool_children
} // namespace varnel
