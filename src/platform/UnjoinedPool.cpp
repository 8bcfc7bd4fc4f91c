#include "platform/UnjoinedPool.h"

#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <vector>

namespace varnel::unjoined_pool {
namespace {

// Pools abandoned while busy; reachable for the whole process, so they are neither waited for
// at exit nor counted as leaks.
struct Abandoned {
    std::mutex mutex;
    std::vector<QThreadPool*> pools;
};

Abandoned& abandoned()
{
    static auto* held = new Abandoned();
    return *held;
}

} // namespace

QThreadPool* make(const QString& name, int maxThreads)
{
    auto* pool = new QThreadPool();
    pool->setObjectName(name);
    pool->setMaxThreadCount(std::max(1, maxThreads));
    return pool;
}

void abandon(QThreadPool* pool)
{
    pool->clear();
    Abandoned& held = abandoned();
    std::lock_guard lock(held.mutex);
    // Pools abandoned earlier whose work has ended since go now.
    std::erase_if(held.pools, [](QThreadPool* earlier) {
        if (!earlier->waitForDone(0))
            return false;
        delete earlier;
        return true;
    });
    if (pool->waitForDone(0))
        delete pool;
    else
        held.pools.push_back(pool);
}

} // namespace varnel::unjoined_pool
