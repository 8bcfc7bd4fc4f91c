/*
 * Queues callers per track in front of the decoder and keeps the copy paths it reports. A track's
 * key in m_waiting means a decode is running; the decoder's answer updates m_known first and then
 * goes to the queued callers. Lookups skip the queue, and each one reaches the decoder.
 */
#include "playback/DecodeRequests.h"

namespace varnel {

void DecodeRequests::request(const QString& trackPath, std::function<void(const DecodeOutcome&)> done)
{
    // Must be read before operator[] below, which creates the key and would make every request
    // look already running.
    const bool running = m_waiting.contains(trackPath);
    m_waiting[trackPath].push_back(std::move(done));
    if (running)
        return;
    m_decoder.decode(trackPath, [this, alive = std::weak_ptr<int>(m_alive), trackPath](const DecodeOutcome& outcome) {
        if (alive.expired())
            return;
        remember(trackPath, outcome.copyPath);
        // Taken out before the calls, so a callback that requests the same track again starts a
        // new decode instead of joining the finished one.
        const std::vector<std::function<void(const DecodeOutcome&)>> waiting = m_waiting.take(trackPath);
        for (const auto& callback : waiting) {
            if (callback)
                callback(outcome);
        }
    });
}

void DecodeRequests::lookUp(const QString& trackPath, std::function<void(const std::optional<QString>& copy)> done)
{
    m_decoder.lookUp(trackPath, [this, alive = std::weak_ptr<int>(m_alive), trackPath, done = std::move(done)](
                                    const std::optional<QString>& copy) {
        if (alive.expired())
            return;
        // A decode that started meanwhile has the last word on the copy.
        if (!m_waiting.contains(trackPath))
            remember(trackPath, copy);
        if (done)
            done(copy);
    });
}

std::optional<QString> DecodeRequests::knownCopy(const QString& trackPath) const
{
    const auto found = m_known.constFind(trackPath);
    return found == m_known.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

void DecodeRequests::forget(const std::function<bool(const QString& trackPath)>& matches)
{
    m_known.removeIf([&](const QHash<QString, QString>::iterator& entry) { return matches(entry.key()); });
}

void DecodeRequests::remember(const QString& trackPath, const std::optional<QString>& copy)
{
    if (copy)
        m_known.insert(trackPath, *copy);
    else
        m_known.remove(trackPath);
}

} // namespace varnel
