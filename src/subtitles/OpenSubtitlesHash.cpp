/*
 * Computes a movie hash from a file's size and two of its blocks. movieHash opens the path once,
 * reads head and tail through that one descriptor, and adds their wordSum values to the size. Each
 * failure returns early with a text and no hash.
 */
#include "subtitles/OpenSubtitlesHash.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

namespace varnel {

quint64 OpenSubtitlesHash::wordSum(const QByteArray& bytes)
{
    quint64 sum = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype offset = 0; offset < bytes.size(); offset += 8) {
        quint64 word = 0;
        const qsizetype count = std::min<qsizetype>(8, bytes.size() - offset);
        // The first byte is the lowest: bytes 01 02 give 0x0201, whatever the machine's own byte
        // order.
        for (qsizetype i = 0; i < count; ++i)
            word |= quint64(data[offset + i]) << (8 * i);
        sum += word; // unsigned: wraps modulo 2^64
    }
    return sum;
}

OpenSubtitlesHash::Outcome OpenSubtitlesHash::movieHash(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {std::nullopt, QStringLiteral("The file \u201C%1\u201D doesn't exist.").arg(info.fileName())};
    // Read through the descriptor it was checked on: a FIFO or a device in its place (now or
    // swapped in later) is never waited on or read.
    RegularFile opened(path);
    if (!opened.isOpen())
        return {std::nullopt, QStringLiteral("The file \u201C%1\u201D can't be read as a regular file.").arg(info.fileName())};
    QFile file;
    // QFile will not close this descriptor, and `opened` must outlive the reads.
    if (!file.open(opened.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {std::nullopt, file.errorString()};
    const qint64 size = file.size();

    const auto readBlock = [&file](QByteArray& into) {
        into.resize(kBlockSize);
        const qint64 count = file.read(into.data(), kBlockSize);
        if (count < 0)
            return false;
        // Drops the unfilled rest of the buffer, which would otherwise be summed as garbage.
        into.resize(count);
        return true;
    };
    QByteArray head;
    QByteArray tail;
    // With 70000 bytes the tail starts at 4464; with 100 it starts at 0, so the same bytes are
    // counted twice.
    if (!readBlock(head) || !file.seek(size > kBlockSize ? size - kBlockSize : 0) || !readBlock(tail))
        return {std::nullopt, file.errorString()};

    const quint64 hash = quint64(size) + wordSum(head) + wordSum(tail);
    return {QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0')), {}};
}

} // namespace varnel
