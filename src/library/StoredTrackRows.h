#pragma once

#include <QtGlobal>

#include <array>
#include <vector>

struct sqlite3_stmt;

namespace varnel {

// A batch of `track` rows exactly as SQLite returned them: the text columns' UTF-8 bytes copied
// into one buffer, the numbers as read. The database thread fills a batch while another thread
// decodes the previous one into tracks; a decoded batch is cleared and filled again, so its
// buffers are allocated once per load.
class StoredTrackRows {
public:
    // The text columns, in the order of the statement's columns 0-4 and 8.
    enum TextColumn { Id, Title, Artist, Album, Genre, AddedAt, kTextColumns };

    struct Text {
        qsizetype offset = 0; // into bytes()
        int size = -1;        // -1 for NULL
    };
    struct Row {
        std::array<Text, kTextColumns> texts;
        double durationSeconds = 0; // NULL reads as 0 here, which is each number's fallback
        qint64 rating = 0;
        qint64 playCount = 0;
    };

    // The columns of this statement, in its order; the decoder relies on it.
    static constexpr const char* kSelect =
        "SELECT id, title, artist, album, genre, durationSeconds, rating, playCount, addedAt FROM track";
    // The same columns of the one row of a path, bound as parameter 1.
    static constexpr const char* kSelectById =
        "SELECT id, title, artist, album, genre, durationSeconds, rating, playCount, addedAt FROM track WHERE id = ?";

    // Copies the row `statement` (prepared from kSelect) stands on.
    void append(sqlite3_stmt* statement);
    // A batch is handed over once it holds this many rows or bytes: small enough for the two
    // threads to overlap, large enough that handing over is rare.
    bool isFull() const { return m_rows.size() >= 1024 || m_bytes.size() >= 512 * 1024; }
    bool isEmpty() const { return m_rows.empty(); }
    void clear();

    const std::vector<Row>& rows() const { return m_rows; }
    // Null for a NULL column.
    const char* text(const Text& text) const { return text.size < 0 ? nullptr : m_bytes.data() + text.offset; }

private:
    std::vector<Row> m_rows;
    std::vector<char> m_bytes;
};

} // namespace varnel
