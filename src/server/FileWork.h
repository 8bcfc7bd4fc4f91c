#pragma once

#include "platform/UnjoinedPool.h"
#include "server/ServedPaths.h"

#include <QHash>
#include <QObject>

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace varnel {

// Where the media server's file-system work runs: resolving, checking, opening and listing
// what a phone names never happens on the main thread, so a disk that stops answering (a
// network share gone, a FUSE process stopped) holds up only the requests into it, never the
// other requests, the window or quitting.
//
// Each piece of work names a key: the watched folder its path lies in. At most kPerKey pieces
// of one key run at once and the rest wait their turn, and the pool has kPerKey threads for
// each key with work running: a folder on a stalled disk can hold at most kPerKey threads,
// however often a phone asks into it, and every
// other folder still gets threads of its own. What goes through a link into another disk
// counts under the folder it was named in: a stall behind a link holds that folder's turns.
// A piece stuck in the kernel can't be stopped; its thread is left to it (unjoined_pool), so
// quitting never waits for it.
//
// Work that hasn't answered within the bound, counted from when it was asked for (waiting its
// turn included), is answered by its `timedOut` instead; a late answer is dropped, and what it
// holds must let go of itself (descriptors in owning wrappers).
//
// Main thread, but for the work itself.
class FileWork : public QObject {
public:
    static constexpr int kPerKey = 2;
    static constexpr int kBoundMs = 5000;
    // What a piece of work gives back: run on the main thread when it came in time.
    using Answer = std::function<void()>;

    explicit FileWork(int boundMs = kBoundMs, QObject* parent = nullptr);
    ~FileWork() override;

    void run(const QString& key, std::function<Answer()> work, std::function<void()> timedOut);
    // Work asked for and not answered yet (in time or late).
    int pending() const { return int(m_jobs.size()); }

private:
    struct Job {
        QString key;
        std::function<Answer()> work;
        std::function<void()> timedOut;
        bool running = false;
        bool expired = false;
    };
    struct Mailbox;

    void dispatch(const QString& key);
    void expire(quint64 id);
    void finished(quint64 id, Answer answer);

    int m_boundMs;
    unjoined_pool::Pool* m_pool;
    std::shared_ptr<Mailbox> m_mailbox;
    QHash<quint64, Job> m_jobs;
    QHash<QString, std::deque<quint64>> m_waiting;
    QHash<QString, int> m_running;
    quint64 m_nextId = 0;
};

// The real paths of the roots as every request resolves them anew, one lookup of a root at a
// time: a request that finds a root being looked up takes that answer. A root is looked up on
// the asking thread (RootLookup::here: the request is into it, so a stall there holds only its
// own folder's turns) or on a thread of the probes' own (aside: the asking thread waits at most
// kStallMs). A lookup that hasn't answered within kStallMs counts as not answering (none) for
// whoever waits on it, and stays remembered: every later request takes "not answering" at
// once, without a wait, until that lookup returns (the disk answers again) and the next
// request looks anew. So a root on a stalled disk costs one thread stuck in it, and never holds
// up a request that doesn't need it. Any thread.
class RootProbes {
public:
    static constexpr int kStallMs = 1000;

    explicit RootProbes(int stallMs = kStallMs);
    // served_paths::realPath of each root (empty when it isn't there), or none for a root that
    // didn't answer.
    QList<std::optional<QString>> resolve(const QStringList& roots, served_paths::RootLookup where) const;

private:
    struct Lookup;
    struct State;
    std::shared_ptr<State> m_state;
    std::chrono::milliseconds m_stall;
};

} // namespace varnel
