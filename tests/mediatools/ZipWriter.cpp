/*
 * Assembles a whole zip archive in memory. Each entry's local header, name and bytes go straight
 * into the archive, while its central directory record collects in a second buffer. That buffer
 * follows the last entry, and an end record giving its size and start closes the archive. The
 * helpers write the multi-byte fields little-endian, as the zip format requires.
 */
#include "ZipWriter.h"

#include <QtEndian>

#include <array>

namespace varnel::test {
namespace {

// Works bytewise through a table that is built once, on the first call. Empty data gives 0,
// because the starting value and the final inversion cancel out.
quint32 crc32(const QByteArray& data)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (char byte : data)
        crc = table[(crc ^ static_cast<quint8>(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void put16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

QByteArray makeZip(const QList<ZipEntry>& entries)
{
    QByteArray archive;
    QByteArray directory;
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const quint32 crc = crc32(entry.data);
        // Must be taken before the header is written, as the directory record has to point at the
        // header's first byte. With a one-byte name and three bytes of data, the first entry takes
        // 30 + 1 + 3 bytes, so the second one's offset is 34.
        const auto offset = static_cast<quint32>(archive.size());
        put32(archive, 0x04034b50);
        put16(archive, 20);
        put16(archive, 0);
        put16(archive, 0); // stored
        put16(archive, 0);
        put16(archive, 0x21);
        put32(archive, crc);
        // Stored data has the same compressed and uncompressed size, so the value is written
        // twice.
        put32(archive, static_cast<quint32>(entry.data.size()));
        put32(archive, static_cast<quint32>(entry.data.size()));
        put16(archive, static_cast<quint16>(name.size()));
        put16(archive, 0);
        archive += name;
        archive += entry.data;

        put32(directory, 0x02014b50);
        put16(directory, 0x0314); // made by Unix, so unzip applies the mode below
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, static_cast<quint32>(entry.data.size()));
        put32(directory, static_cast<quint32>(entry.data.size()));
        put16(directory, static_cast<quint16>(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        const quint32 mode = entry.executable ? 0100755 : 0100644;
        // The Unix mode belongs in the upper 16 bits of the external attributes: 0100755 is
        // 0x81ED, written as 0x81ED0000.
        put32(directory, mode << 16);
        put32(directory, offset);
        directory += name;
    }
    // Read before the directory is appended, otherwise it would point past it. Without entries it
    // is 0 and the result is the 22-byte end record alone.
    const auto directoryOffset = static_cast<quint32>(archive.size());
    archive += directory;
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, static_cast<quint16>(entries.size()));
    put16(archive, static_cast<quint16>(entries.size()));
    put32(archive, static_cast<quint32>(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

} // namespace varnel::test
