#include "library/TrackRowDecoder.h"

#include "library/LibraryDatabase.h"
#include "library/LibraryRows.h"

#include <pthread.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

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

TrackRowDecoder::TrackRowDecoder(qsizetype expectedRows) : m_expectedRows(expectedRows) {}

TrackRowDecoder::~TrackRowDecoder()
{
    {
        std::lock_guard lock(m_mutex);
        m_dropping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

StoredTrackRows TrackRowDecoder::handOver(StoredTrackRows filled)
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    std::unique_lock lock(m_mutex);
    m_pending.push_back(std::move(filled));
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_pending.size() < kMaxPending || m_stopped; });
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (m_spare.empty())
        return {};
    StoredTrackRows empty = std::move(m_spare.back());
    m_spare.pop_back();
    return empty;
}

QList<Track> TrackRowDecoder::finish(StoredTrackRows last, qsizetype* leftOut)
{
    if (!m_thread.joinable()) {
        // Every row came in one batch: decoding it here costs less than starting a thread.
        QList<Track> tracks;
        tracks.reserve(m_expectedRows);
        qsizetype unreadable = 0;
        RowDecoding().decode(last, tracks, unreadable);
        if (leftOut)
            *leftOut = unreadable;
        return tracks;
    }
    {
        std::lock_guard lock(m_mutex);
        if (!last.isEmpty())
            m_pending.push_back(std::move(last));
        m_lastHandedOver = true;
    }
    m_changed.notify_all();
    m_thread.join();
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (leftOut)
        *leftOut = m_leftOut;
    return std::move(m_tracks);
}

void TrackRowDecoder::run()
{
    pthread_setname_np(pthread_self(), "library-decode");
    std::exception_ptr failure;
    try {
        m_tracks.reserve(m_expectedRows);
        RowDecoding decoding;
        for (;;) {
            StoredTrackRows batch;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_dropping || m_lastHandedOver || !m_pending.empty(); });
                if (m_dropping || m_pending.empty())
                    break;
                batch = std::move(m_pending.front());
                m_pending.pop_front();
            }
            decoding.decode(batch, m_tracks, m_leftOut);
            batch.clear();
            {
                std::lock_guard lock(m_mutex);
                m_spare.push_back(std::move(batch));
            }
            m_changed.notify_all();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(m_mutex);
        m_failure = failure;
        m_stopped = true;
    }
    m_changed.notify_all();
}

} // namespace varnel
