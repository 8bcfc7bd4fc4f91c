#include "library/TrackRowDecoder.h"

#include "library/LibraryDatabase.h"
#include "library/LibraryRows.h"

#include <pthread.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace varnel {
namespace {

// Batches waiting to be decoded before handOver waits.
constexpr size_t kMaxPending = 4;

// Whether two runs of bytes are equal; inline, as the runs compared here are short (an
// artist, an album, a genre, a date) and a call to memcmp would cost more than the comparison.
bool sameBytes(const char* a, const char* b, size_t size)
{
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t wordA;
        std::uint64_t wordB;
        std::memcpy(&wordA, a + i, sizeof wordA);
        std::memcpy(&wordB, b + i, sizeof wordB);
        if (wordA != wordB)
            return false;
    }
    for (; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The last few distinct values read from one text column, each decoded once and shared by
// every row that repeats it. Neighbouring rows usually share artist and album (one scan adds
// a folder at a time), and a handful of genres recur all through a library. Compared by the
// exact stored bytes, so texts that differ in any byte stay apart.
class RepeatedColumn {
public:
    const QString& take(const char* data, int size)
    {
        // The previous row's value first: the usual case.
        if (m_entries[m_lastHit].matches(data, size))
            return m_entries[m_lastHit].text;
        for (size_t i = 0; i < kEntries; ++i) {
            if (m_entries[i].matches(data, size)) {
                m_lastHit = i;
                return m_entries[i].text;
            }
        }
        // Replaced in turn, so a run of new values keeps the last few.
        m_lastHit = m_next;
        m_next = (m_next + 1) % kEntries;
        Entry& replaced = m_entries[m_lastHit];
        replaced.bytes.assign(data, size_t(size)); // in the entry's buffer, mostly without allocating
        replaced.text = QString::fromUtf8(data, size);
        return replaced.text;
    }

private:
    static constexpr size_t kEntries = 8;
    struct Entry {
        std::string bytes;
        QString text;

        bool matches(const char* data, int size) const
        {
            return bytes.size() == size_t(size) && sameBytes(bytes.data(), data, size_t(size));
        }
    };

    std::array<Entry, kEntries> m_entries;
    size_t m_next = 0;
    size_t m_lastHit = 0;
};

// One load's decoding: the shared column values and the last date read.
class RowDecoding {
public:
    void decode(const StoredTrackRows& batch, QList<Track>& tracks, qsizetype& leftOut)
    {
        using Column = StoredTrackRows::TextColumn;
        for (const StoredTrackRows::Row& row : batch.rows()) {
            const StoredTrackRows::Text id = row.texts[Column::Id];
            const StoredTrackRows::Text date = row.texts[Column::AddedAt];
            if (id.size < 0 || date.size < 0) {
                ++leftOut;
                continue;
            }
            // Rows added by one scan share their date.
            const char* dateText = batch.text(date);
            if (m_lastDateText.size() != size_t(date.size) || !sameBytes(m_lastDateText.data(), dateText, size_t(date.size))) {
                const auto addedAt = LibraryDatabase::parseDate(dateText, date.size);
                if (!addedAt) {
                    ++leftOut;
                    continue;
                }
                m_lastDateText.assign(dateText, size_t(date.size));
                m_lastDate = *addedAt;
            }
            Track& track = tracks.emplaceBack();
            track.id = QString::fromUtf8(batch.text(id), id.size);
            const StoredTrackRows::Text title = row.texts[Column::Title];
            track.title = title.size >= 0 ? QString::fromUtf8(batch.text(title), title.size)
                                          : library_rows::fallbackTitle(track.id);
            const auto take = [&](Column column, RepeatedColumn& repeated, const QString& fallback) {
                const StoredTrackRows::Text text = row.texts[column];
                return text.size >= 0 ? repeated.take(batch.text(text), text.size) : fallback;
            };
            track.artist = take(Column::Artist, m_artist, m_unknownArtist);
            track.album = take(Column::Album, m_album, m_unknownAlbum);
            track.genre = take(Column::Genre, m_genre, QString());
            track.durationSeconds = row.durationSeconds;
            track.rating = row.rating;
            track.playCount = row.playCount;
            track.addedAt = m_lastDate;
        }
    }

private:
    const QString m_unknownArtist = QString::fromLatin1(library_rows::kUnknownArtist);
    const QString m_unknownAlbum = QString::fromLatin1(library_rows::kUnknownAlbum);
    RepeatedColumn m_artist, m_album, m_genre;
    std::string m_lastDateText;
    QDateTime m_lastDate;
};

} // namespace

struct TrackRowDecoder::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<qsizetype, StoredTrackRows>> pending; // by hand-over index, oldest first
    std::vector<StoredTrackRows> spare;                        // decoded and cleared, to fill again
    std::vector<Decoded> decoded;                              // by hand-over index
    bool helperBusy = false; // the helper took a batch and hasn't stored it yet
    bool closed = false;     // nothing more comes: the helper ends once nothing waits
    std::exception_ptr failure;
};

TrackRowDecoder::TrackRowDecoder(qsizetype expectedRows)
    : m_expectedRows(expectedRows), m_twoThreads(expectedRows >= kTwoThreadRows)
{
}

TrackRowDecoder::~TrackRowDecoder()
{
    if (!m_shared)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
        m_shared->pending.clear();
    }
    m_shared->changed.notify_all();
}

void TrackRowDecoder::help(std::shared_ptr<Shared> shared)
{
    pthread_setname_np(pthread_self(), "library-decode");
    RowDecoding decoding;
    for (;;) {
        qsizetype index;
        StoredTrackRows batch;
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(lock, [&] { return shared->closed || !shared->pending.empty(); });
            if (shared->pending.empty() || shared->failure)
                return;
            index = shared->pending.front().first;
            batch = std::move(shared->pending.front().second);
            shared->pending.pop_front();
            shared->helperBusy = true;
        }
        Decoded out;
        std::exception_ptr failure;
        try {
            decoding.decode(batch, out.tracks, out.leftOut);
            batch.clear();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->decoded[size_t(index)] = std::move(out);
            if (!failure)
                shared->spare.push_back(std::move(batch));
            else if (!shared->failure)
                shared->failure = failure;
            shared->helperBusy = false;
        }
        shared->changed.notify_all();
    }
}

void TrackRowDecoder::decodeHere(qsizetype index, StoredTrackRows& batch)
{
    Decoded out;
    RowDecoding().decode(batch, out.tracks, out.leftOut);
    batch.clear();
    std::lock_guard lock(m_shared->mutex);
    m_shared->decoded[size_t(index)] = std::move(out);
}

StoredTrackRows TrackRowDecoder::handOver(StoredTrackRows filled)
{
    if (!m_twoThreads) {
        if (m_tracks.isEmpty())
            m_tracks.reserve(m_expectedRows);
        RowDecoding().decode(filled, m_tracks, m_leftOut); // a few texts decoded again per batch
        filled.clear();
        return filled;
    }
    if (!m_shared) {
        m_shared = std::make_shared<Shared>();
        // Detached: the caller never waits for the helper to start or to end.
        std::thread(&TrackRowDecoder::help, m_shared).detach();
    }
    const qsizetype index = m_batches++;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->failure)
            std::rethrow_exception(m_shared->failure);
        m_shared->decoded.emplace_back();
        // A few batches may wait; past that the helper is behind and this thread decodes.
        if (m_shared->pending.size() < kMaxPending) {
            m_shared->pending.emplace_back(index, std::move(filled));
            StoredTrackRows next;
            if (!m_shared->spare.empty()) {
                next = std::move(m_shared->spare.back());
                m_shared->spare.pop_back();
            }
            m_shared->changed.notify_all();
            return next;
        }
    }
    decodeHere(index, filled);
    return filled;
}

QList<Track> TrackRowDecoder::finish(StoredTrackRows last, qsizetype* leftOut)
{
    if (!m_shared) {
        // One thread, or a large guess whose rows all came in this one batch.
        if (m_tracks.isEmpty())
            m_tracks.reserve(m_expectedRows);
        RowDecoding().decode(last, m_tracks, m_leftOut);
        if (leftOut)
            *leftOut = m_leftOut;
        return std::move(m_tracks);
    }
    if (!last.isEmpty()) {
        const qsizetype index = m_batches++;
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->decoded.emplace_back();
        }
        decodeHere(index, last);
    }
    // What the helper hasn't taken yet is decoded here, newest first, while it finishes its own.
    for (;;) {
        std::pair<qsizetype, StoredTrackRows> waiting;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->pending.empty()) {
                m_shared->closed = true;
                break;
            }
            waiting = std::move(m_shared->pending.back());
            m_shared->pending.pop_back();
        }
        decodeHere(waiting.first, waiting.second);
    }
    m_shared->changed.notify_all();
    std::vector<Decoded> decoded;
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->changed.wait(lock, [&] { return !m_shared->helperBusy; });
        if (m_shared->failure)
            std::rethrow_exception(m_shared->failure);
        decoded = std::move(m_shared->decoded);
    }
    qsizetype total = 0;
    qsizetype unreadable = 0;
    for (const Decoded& part : decoded) {
        total += part.tracks.size();
        unreadable += part.leftOut;
    }
    QList<Track> tracks;
    tracks.reserve(total);
    for (Decoded& part : decoded)
        tracks.append(std::move(part.tracks));
    if (leftOut)
        *leftOut = unreadable;
    return tracks;
}

} // namespace varnel
