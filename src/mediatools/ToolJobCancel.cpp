/*
 * The cancel flag and the child list share one mutex, so a child attached before the cancel is
 * killed by cancel(), and one attached after it is killed by attach(), which refuses to list it.
 */
#include "mediatools/ToolJobCancel.h"

#include "mediatools/ToolChildren.h"

#include <csignal>

namespace varnel {

void ToolJobCancel::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    for (const qint64 pid : std::as_const(m_children))
        tool_children::signalGroup(pid, SIGKILL);
}

bool ToolJobCancel::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool ToolJobCancel::attach(qint64 pid)
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled) {
        tool_children::signalGroup(pid, SIGKILL);
        return false;
    }
    m_children.append(pid);
    return true;
}

void ToolJobCancel::detach(qint64 pid)
{
    std::lock_guard lock(m_mutex);
    m_children.removeOne(pid);
}

} // namespace varnel
