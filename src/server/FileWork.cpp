#include "server/FileWork.h"

#include "platform/UnjoinedPool.h"
#include "server/ServedPaths.h"

#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace varnel {

// Answers reach the main thread only while the FileWork lives: a late one after it is gone is
// dropped on the worker.
struct FileWork::Mailbox {
    std::mutex mutex;
    FileWork* owner = nullptr;

    void post(quint64 id, Answer answer)
    {
        std::lock_guard lock(mutex);
        if (!owner)
            return;
        FileWork* to = owner;
        QMetaObject::invokeMethod(
            to, [to, id, answer = std::move(answer)]() mutable { to->finished(id, std::move(answer)); },
            Qt::QueuedConnection);
    }
};

FileWork::FileWork(int boundMs, QObject* parent)
    : QObject(parent)
    , m_boundMs(boundMs)
    , m_pool(unjoined_pool::make(QStringLiteral("server-files"), kPerKey))
    , m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->owner = this;
}

FileWork::~FileWork()
{
    {
        std::lock_guard lock(m_mailbox->mutex);
        m_mailbox->owner = nullptr;
    }
    unjoined_pool::abandon(m_pool);
}

void FileWork::run(const QString& key, std::function<Answer()> work, std::function<void()> timedOut)
{
    const quint64 id = ++m_nextId;
    m_jobs.insert(id, Job{key, std::move(work), std::move(timedOut)});
    QTimer::singleShot(m_boundMs, this, [this, id] { expire(id); });
    m_waiting[key].push_back(id);
    dispatch(key);
}

void FileWork::dispatch(const QString& key)
{
    std::deque<quint64>& waiting = m_waiting[key];
    while (!waiting.empty() && m_running.value(key) < kPerKey) {
        const quint64 id = waiting.front();
        waiting.pop_front();
        const auto job = m_jobs.find(id);
        if (job == m_jobs.end())
            continue;
        job->running = true;
        ++m_running[key];
        // Every running piece has a thread at once: kPerKey for each key with work running.
        m_pool->setMaxThreadCount(std::max(kPerKey, kPerKey * int(m_running.size())));
        m_pool->start([mailbox = m_mailbox, id, work = std::move(job->work)] { mailbox->post(id, work()); });
    }
    if (waiting.empty())
        m_waiting.remove(key);
}

void FileWork::expire(quint64 id)
{
    const auto job = m_jobs.find(id);
    if (job == m_jobs.end())
        return;
    const std::function<void()> timedOut = std::move(job->timedOut);
    if (job->running) {
        job->expired = true; // its turn stays taken until it answers
    } else {
        std::deque<quint64>& waiting = m_waiting[job->key];
        std::erase(waiting, id);
        if (waiting.empty())
            m_waiting.remove(job->key);
        m_jobs.erase(job);
    }
    if (timedOut)
        timedOut();
}

void FileWork::finished(quint64 id, Answer answer)
{
    const Job job = m_jobs.take(id);
    if (--m_running[job.key] <= 0)
        m_running.remove(job.key);
    if (!job.expired && answer)
        answer();
    dispatch(job.key);
}

struct RootProbes::Lookup {
    std::chrono::steady_clock::time_point started;
    bool done = false;
    QString real;
};

struct RootProbes::State {
    std::mutex mutex;
    std::condition_variable answered;
    QHash<QString, std::shared_ptr<Lookup>> inFlight;
};

namespace {

// One pool for every server, never deleted: a lookup stuck in a stalled disk keeps its thread
// and nothing, quitting included, waits for it. Grown so that every lookup in flight has a
// thread at once (stuck ones included), never queued behind one.
unjoined_pool::Pool& lookupPool()
{
    static unjoined_pool::Pool* pool = unjoined_pool::make(QStringLiteral("server-roots"), 4);
    return *pool;
}

std::atomic<int> lookupsInFlight{0};

} // namespace

RootProbes::RootProbes(int stallMs)
    : m_state(std::make_shared<State>())
    , m_stall(stallMs)
{
}

namespace {

// Under the state's lock.
template <typename State, typename Lookup>
void finishLookup(State& state, const QString& root, const std::shared_ptr<Lookup>& lookup, const QString& real)
{
    lookup->done = true;
    lookup->real = real;
    if (state.inFlight.value(root) == lookup)
        state.inFlight.remove(root);
    state.answered.notify_all();
}

} // namespace

QList<std::optional<QString>> RootProbes::resolve(const QStringList& roots, served_paths::RootLookup where) const
{
    State& state = *m_state;
    std::unique_lock lock(state.mutex);
    // Aside, every lookup is under way, side by side, before any is waited for.
    std::vector<std::shared_ptr<Lookup>> lookups;
    for (const QString& root : roots) {
        std::shared_ptr<Lookup> lookup = state.inFlight.value(root);
        if (!lookup && where == served_paths::RootLookup::aside) {
            lookup = std::make_shared<Lookup>();
            lookup->started = std::chrono::steady_clock::now();
            state.inFlight.insert(root, lookup);
            unjoined_pool::Pool& pool = lookupPool();
            const int running = ++lookupsInFlight;
            if (pool.maxThreadCount() < running)
                pool.setMaxThreadCount(running);
            pool.start([held = m_state, root, lookup] {
                const QString real = served_paths::realPath(root);
                std::lock_guard done(held->mutex);
                finishLookup(*held, root, lookup, real);
                --lookupsInFlight;
            });
        }
        lookups.push_back(std::move(lookup));
    }
    QList<std::optional<QString>> answers;
    for (qsizetype at = 0; at < roots.size(); ++at) {
        std::shared_ptr<Lookup>& lookup = lookups[std::size_t(at)];
        // Here, each root in turn, unless another request has begun it meanwhile.
        if (!lookup)
            lookup = state.inFlight.value(roots[at]);
        if (!lookup) {
            lookup = std::make_shared<Lookup>();
            lookup->started = std::chrono::steady_clock::now();
            state.inFlight.insert(roots[at], lookup);
            lock.unlock();
            const QString real = served_paths::realPath(roots[at]);
            lock.lock();
            finishLookup(state, roots[at], lookup, real);
        }
        // The bound counts from the lookup's start: one that stalled before answers none at once.
        state.answered.wait_until(lock, lookup->started + m_stall, [&] { return lookup->done; });
        answers << (lookup->done ? std::optional(lookup->real) : std::nullopt);
    }
    return answers;
}

} // namespace varnel
