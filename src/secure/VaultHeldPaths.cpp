#include "secure/VaultHeldPaths.h"

#include "platform/PathIdentity.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <mutex>

namespace varnel::vault_held_paths {
namespace {

// Resolving may wait on a disk that doesn't answer: nothing may wait for these threads.
unjoined_pool::Pool* resolvers()
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("vault-held-paths"), 4);
    return pool;
}

// One question, shared by its tasks (any thread) and its answer (the main thread).
struct Question {
    std::mutex mutex;
    QSet<QString> held;    // answered: in the vault
    QSet<QString> outside; // answered: not in it
    int pendingTasks = 0;
    // Main thread only.
    QStringList asked;
    bool done = false;
    std::function<void(QSet<QString>)> answered;

    // Once: what answered, and what didn't counted as held.
    void finish()
    {
        if (done)
            return;
        done = true;
        QSet<QString> result;
        {
            const std::lock_guard lock(mutex);
            for (const QString& path : std::as_const(asked)) {
                if (!outside.contains(path))
                    result.insert(path);
            }
        }
        std::exchange(answered, {})(std::move(result));
    }
};

} // namespace

bool spelledInside(const QString& path, const QString& vault)
{
    return isResolvedPathInside(cleanAbsolutePath(path), cleanAbsolutePath(vault));
}

void ask(const QString& vault, const QStringList& paths, int boundMs, QObject* context, std::function<void(QSet<QString>)> answered)
{
    auto question = std::make_shared<Question>();
    // The tasks post to the application, which outlives every context; the answer checks it.
    question->answered = [guard = QPointer<QObject>(context), answered = std::move(answered)](QSet<QString> held) {
        if (guard)
            answered(std::move(held));
    };
    QHash<QString, QStringList> byFolder;
    for (const QString& path : paths) {
        question->asked << path;
        if (spelledInside(path, vault))
            continue; // answered: held (it is never added to `outside`)
        const QString clean = cleanAbsolutePath(path);
        byFolder[clean.section(QLatin1Char('/'), 0, -2)] << path;
    }
    if (byFolder.isEmpty()) {
        question->finish();
        return;
    }
    question->pendingTasks = int(byFolder.size());
    for (auto group = byFolder.cbegin(); group != byFolder.cend(); ++group) {
        resolvers()->start([question, vault, group = group.value()] {
            // Each task resolves the vault for itself: a task whose folder hangs shares nothing.
            FolderIdentity identity(vault);
            QSet<QString> held;
            QSet<QString> outside;
            for (const QString& path : group)
                (identity.holds(path) ? held : outside).insert(path);
            bool last = false;
            {
                const std::lock_guard lock(question->mutex);
                question->held.unite(held);
                question->outside.unite(outside);
                last = --question->pendingTasks == 0;
            }
            if (QCoreApplication* app = QCoreApplication::instance(); last && app)
                QMetaObject::invokeMethod(app, [question] { question->finish(); }, Qt::QueuedConnection);
        });
    }
    QTimer::singleShot(boundMs, context, [question] { question->finish(); });
}

} // namespace varnel::vault_held_paths
