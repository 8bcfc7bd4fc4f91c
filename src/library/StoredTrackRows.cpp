/*
 * Copies each row's texts into one growing buffer and notes offsets instead of pointers, so
 * earlier rows stay readable after the buffer is reallocated.
 */
#include "library/StoredTrackRows.h"

#include <sqlite3.h>

namespace varnel {

void StoredTrackRows::append(sqlite3_stmt* statement)
{
    // Indexed by TextColumn, giving the statement's column: AddedAt is entry 5 and reads column 8.
    static constexpr std::array<int, kTextColumns> kColumns{0, 1, 2, 3, 4, 8};
    Row& row = m_rows.emplace_back();
    for (int column = 0; column < kTextColumns; ++column) {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, kColumns[size_t(column)]));
        if (!data)
            continue;
        // Asked after the text call, so it counts the UTF-8 bytes.
        const int size = sqlite3_column_bytes(statement, kColumns[size_t(column)]);
        row.texts[size_t(column)] = {qsizetype(m_bytes.size()), size};
        m_bytes.insert(m_bytes.end(), data, data + size);
    }
    row.durationSeconds = sqlite3_column_double(statement, 5);
    row.rating = sqlite3_column_int64(statement, 6);
    row.playCount = sqlite3_column_int64(statement, 7);
}

void StoredTrackRows::clear()
{
    m_rows.clear();
    m_bytes.clear();
}

} // namespace varnel
