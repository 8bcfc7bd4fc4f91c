#include "playback/DecodeRequests.h"

namespace varnel {

void DecodeRequests::request(const QString& trackPath, std::function<void(const DecodeOutcome&)> done)
{
    const bool running = m_waiting.contains(trackPath);
    m_waiting[trackPath].push_back(std::move(done));
    if (running)
        return;
    m_decoder.decode(trackPath, [this, alive = std::weak_ptr<int>(m_alive), trackPath](const DecodeOutcome& outcome) {
        if (alive.expired())
            return;
        const std::vector<std::function<void(const DecodeOutcome&)>> waiting = m_waiting.take(trackPath);
        for (const auto& callback : waiting) {
            if (callback)
                callback(outcome);
        }
    });
}

} // namespace varnel
