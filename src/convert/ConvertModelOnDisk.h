#pragma once

#include "convert/ConvertModel.h"

#include "platform/ThreadHandOver.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QPointer>

namespace varnel {

// The workers for the queue's files on the user's disks: one that stopped answering holds a
// worker, the others serve jobs on other disks. Nobody waits for them at quit.
unjoined_pool::Pool* convertDiskWorkers();

// The answer comes through the event loop even when the worker is done at once: `then` never
// runs inside the call that asked, whose caller may be walking the model's lists.
template <typename Result>
void ConvertModel::onDisk(std::function<Result()> work, std::function<void(const Result&)> then)
{
    QPointer<ConvertModel> self(this);
    thread_hand_over::start(convertDiskWorkers(), this, [self, channel = this, work = std::move(work), then = std::move(then)]() mutable {
        Result result = work();
        thread_hand_over::post(QCoreApplication::instance(), channel,
                               [self, result = std::move(result), then = std::move(then)] {
                                   if (self)
                                       then(result);
                               });
    });
}

} // namespace varnel
