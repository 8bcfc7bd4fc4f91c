#pragma once

#include "playback/TrackDecoder.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace varnel {

// Lets only one decode per track run at a time: a request for a track that is being decoded
// waits for that decode and gets its outcome. Every decode of a track writes the same
// temporary file, so two at once would spoil each other. Main thread only.
class DecodeRequests {
public:
    explicit DecodeRequests(TrackDecoder& decoder)
        : m_decoder(decoder)
    {
    }

    TrackDecoder& decoder() const { return m_decoder; }

    // `done` (may be empty) runs on the main thread when the track's decode ends.
    void request(const QString& trackPath, std::function<void(const DecodeOutcome&)> done);
    bool isPending(const QString& trackPath) const { return m_waiting.contains(trackPath); }

private:
    TrackDecoder& m_decoder;
    // Outcomes that arrive after this object is gone are dropped.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    QHash<QString, std::vector<std::function<void(const DecodeOutcome&)>>> m_waiting;
};

} // namespace varnel
