#include "editor/EditorWorkers.h"

#include "platform/UnjoinedPool.h"

#include <QCoreApplication>

#include <mutex>

namespace varnel::editor_workers {
namespace {

constexpr int kMaxThreads = 4;

struct Workers {
    std::mutex mutex;
    bool closed = false;
    // Both live for the whole process, so neither waits for a worker at exit: the pool's
    // threads may still be inside a grab when the process ends, and an answer posted to the
    // mailbox needs a receiver that outlives every view. A task held by a disk that stopped
    // answering stops counting toward the pool's limit, so the others' work goes on.
    unjoined_pool::Pool* pool = nullptr;
    QObject* mailbox = nullptr;
};

void closeWorkers();

Workers& workers()
{
    static Workers* instance = [] {
        auto* made = new Workers();
        made->pool = unjoined_pool::make(QStringLiteral("editor-workers"), kMaxThreads);
        made->mailbox = new QObject();
        if (QCoreApplication* app = QCoreApplication::instance())
            made->mailbox->moveToThread(app->thread());
        qAddPostRoutine(closeWorkers);
        return made;
    }();
    return *instance;
}

void closeWorkers()
{
    Workers& state = workers();
    std::lock_guard lock(state.mutex);
    state.closed = true;
}

} // namespace

void postToMain(std::function<void()> answer)
{
    Workers& state = workers();
    std::lock_guard lock(state.mutex);
    if (state.closed)
        return;
    QMetaObject::invokeMethod(state.mailbox, std::move(answer), Qt::QueuedConnection);
}

void start(std::function<void()> task)
{
    Workers& state = workers();
    state.pool->start([task = std::move(task)] {
        if (!closed())
            task();
    });
}

bool closed()
{
    Workers& state = workers();
    std::lock_guard lock(state.mutex);
    return state.closed;
}

} // namespace varnel::editor_workers
