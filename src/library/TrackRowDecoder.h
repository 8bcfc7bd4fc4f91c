#pragma once

#include "library/StoredTrackRows.h"
#include "library/Track.h"

#include <QList>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace varnel {

// Decodes batches of stored rows into tracks on a thread of its own, so that turning the
// UTF-8 bytes into strings overlaps SQLite reading the next rows. Rows decode in the order
// they are handed over. One load's decoder, driven from one thread (the database thread).
//
// A row that can't be read whole takes the fallbacks a new row gets (the file name as title,
// "Unknown Artist", "Unknown Album", empty genre, 0); one without an id or a readable date
// added has none to take and is left out, so it never hides the others.
class TrackRowDecoder {
public:
    // `expectedRows` reserves room for that many tracks; a guess, never a limit.
    explicit TrackRowDecoder(qsizetype expectedRows);
    // Without finish(): stops after the batch in hand and drops the rest (the load failed).
    ~TrackRowDecoder();
    TrackRowDecoder(const TrackRowDecoder&) = delete;
    TrackRowDecoder& operator=(const TrackRowDecoder&) = delete;

    // Hands a filled batch over and returns an empty one to fill next, a decoded batch when one
    // is free. Waits while the decoder is several batches behind, which bounds the rows held.
    // The first call starts the decoding thread.
    StoredTrackRows handOver(StoredTrackRows filled);
    // Hands over the last batch, waits for every row to be decoded and returns the tracks;
    // the rows left out are counted in `leftOut`. Rethrows what stopped the decoding thread.
    // Without an earlier batch, decodes the only one on the calling thread.
    QList<Track> finish(StoredTrackRows last, qsizetype* leftOut);

private:
    void run();

    const qsizetype m_expectedRows;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<StoredTrackRows> m_pending;
    std::vector<StoredTrackRows> m_spare;
    bool m_lastHandedOver = false;
    bool m_dropping = false;
    bool m_stopped = false; // the thread returned, or is about to
    std::exception_ptr m_failure;
    // Written by the decoding thread alone, read after it is joined.
    QList<Track> m_tracks;
    qsizetype m_leftOut = 0;
    std::thread m_thread; // started by the first handOver
};

} // namespace varnel
