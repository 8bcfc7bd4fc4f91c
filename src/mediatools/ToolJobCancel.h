#pragma once

#include <QList>
#include <QtGlobal>

#include <memory>
#include <mutex>

namespace varnel {

// Stops short tool jobs early, from any thread: cancelling kills the process group of every
// child started with it that is still running, and those calls end as cancelled. Once
// cancelled it stays cancelled; a job started with it afterwards launches nothing. One
// object may serve several jobs at once.
class ToolJobCancel {
public:
    static std::shared_ptr<ToolJobCancel> make() { return std::make_shared<ToolJobCancel>(); }

    void cancel();
    bool isCancelled() const;

    // For the runner: lists a started child; false (and the child's group is killed) when
    // the cancel came first. `detach` takes the child off the list once it has exited.
    bool attach(qint64 pid);
    void detach(qint64 pid);

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    QList<qint64> m_children;
};

using ToolJobCancelPtr = std::shared_ptr<ToolJobCancel>;

} // namespace varnel
