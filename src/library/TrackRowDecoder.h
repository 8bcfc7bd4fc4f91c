#pragma once

#include "library/StoredTrackRows.h"
#include "library/Track.h"

#include <QList>

#include <memory>

namespace varnel {

// Decodes batches of stored rows into tracks, in the order they are handed over. A large load
// (kTwoThreadRows expected rows or more) starts a "library-decode" helper thread that decodes
// batches while the caller reads the next rows; the caller never waits for it: when the helper
// is behind (it hasn't started yet, or other work keeps the cores busy) the caller decodes the
// batch in hand itself, so a load never takes longer than decoding on one thread. Each batch
// decodes into a list of its own, joined in hand-over order at the end. A smaller load decodes
// on the calling thread alone: a thread would cost more than it saves. One load's decoder,
// driven from one thread (the database thread).
//
// A row that can't be read whole takes the fallbacks a new row gets (the file name as title,
// "Unknown Artist", "Unknown Album", empty genre, 0); one without an id or a readable date
// added has none to take and is left out, so it never hides the others.
class TrackRowDecoder {
public:
    static constexpr qsizetype kTwoThreadRows = 20'000;

    // `expectedRows` reserves room for that many tracks and picks one or two threads; a guess,
    // never a limit.
    explicit TrackRowDecoder(qsizetype expectedRows);
    // Without finish(): the helper drops what waits and ends after the batch in hand (the load
    // failed). Nothing waits for it.
    ~TrackRowDecoder();
    TrackRowDecoder(const TrackRowDecoder&) = delete;
    TrackRowDecoder& operator=(const TrackRowDecoder&) = delete;

    // Hands a filled batch over and returns an empty one to fill next, a decoded batch when one
    // is free. The first call of a large load starts the helper.
    StoredTrackRows handOver(StoredTrackRows filled);
    // Hands over the last batch, decodes what the helper hasn't taken, waits only for the batch
    // the helper is decoding, and returns the tracks; the rows left out are counted in
    // `leftOut`. Rethrows what stopped the helper.
    QList<Track> finish(StoredTrackRows last, qsizetype* leftOut);

private:
    struct Decoded {
        QList<Track> tracks;
        qsizetype leftOut = 0;
    };
    // What the helper shares with the caller; the helper holds it until it ends, which may be
    // after the decoder is gone.
    struct Shared;
    static void help(std::shared_ptr<Shared> shared);
    // Decodes a batch of the two-thread path on the calling thread and stores it at `index`.
    void decodeHere(qsizetype index, StoredTrackRows& batch);

    const qsizetype m_expectedRows;
    const bool m_twoThreads;
    // The one-thread path decodes straight into these.
    QList<Track> m_tracks;
    qsizetype m_leftOut = 0;
    // The two-thread path.
    std::shared_ptr<Shared> m_shared; // made by the first handOver
    qsizetype m_batches = 0;          // batches handed over so far
};

} // namespace varnel
