#pragma once

#include "playback/TrackDecoder.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace varnel {

// Lets only one decode per track run at a time: a request for a track that is being decoded
// waits for that decode and gets its outcome. Every decode of a track writes the same
// temporary file, so two at once would spoil each other. Remembers the copies that decodes and
// lookups of this run found, so the player can answer "is there a copy?" on the main thread
// without asking the source's disk. Main thread only.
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

    // Looks for the track's cached copy off the main thread; `done` (may be empty) runs on the
    // main thread with what was found, which is remembered.
    void lookUp(const QString& trackPath, std::function<void(const std::optional<QString>& copy)> done);
    // The copy the last decode or lookup of the track found in this run, if any.
    std::optional<QString> knownCopy(const QString& trackPath) const;
    // Forgets the remembered copies of the tracks `matches` picks (a copy that went away, tracks
    // that left the player).
    void forget(const std::function<bool(const QString& trackPath)>& matches);

private:
    TrackDecoder& m_decoder;
    // Outcomes that arrive after this object is gone are dropped.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    QHash<QString, std::vector<std::function<void(const DecodeOutcome&)>>> m_waiting;
    QHash<QString, QString> m_known; // track path → copy path
    void remember(const QString& trackPath, const std::optional<QString>& copy);
};

} // namespace varnel
