/*
 * Turns library data into what pages and players show: status texts, placeholder artwork and play
 * queues. No function keeps state; for tracks, the result rests on the decode tier of the path in
 * track.id. style() joins a hash-based gradient with initials cut at grapheme boundaries. The list
 * functions filter by kind and keep the given order, so a queue follows the list it came from.
 */
#include "library/LibraryDisplay.h"

#include "library/AudioDecodeTier.h"

#include <QTextBoundaryFinder>

namespace varnel {

QString scanStatusText(const std::optional<QDateTime>& lastScan, const QDateTime& now)
{
    // A scan time in the future, as after the clock was set back, counts as no scan, so elapsed is
    // never negative below.
    if (!lastScan || *lastScan > now)
        return QStringLiteral("Not scanned yet");
    const qint64 elapsed = lastScan->secsTo(now);
    if (elapsed < 60)
        return QStringLiteral("Scanned just now");
    if (elapsed < 3600)
        return QStringLiteral("Scanned %1 min ago").arg(elapsed / 60);
    if (elapsed < 86400)
        return QStringLiteral("Scanned %1 hr ago").arg(elapsed / 3600);
    // Whole 24-hour spans, not calendar days: 90000 s (25 hours) gives 1 and "yesterday", 172800 s
    // gives "2 days ago".
    const qint64 days = elapsed / 86400;
    if (days == 1)
        return QStringLiteral("Scanned yesterday");
    return QStringLiteral("Scanned %1 days ago").arg(days);
}

quint64 fnv1a64(QByteArrayView bytes)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        // The cast matters where char is signed: byte 0xC3 would sign-extend and flip the upper 56
        // bits of the hash too.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

namespace artwork_placeholder {
namespace {

// The first `count` user-perceived characters of `word`.
QString firstCharacters(const QString& word, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        // Gives -1 past the end, so a word shorter than count comes back whole: "A" with count 2
        // leaves end at 1.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return word.left(end);
}

} // namespace

int gradientIndex(const QString& name)
{
    if (name.isEmpty())
        return 0;
    return static_cast<int>(fnv1a64(name.toUtf8()) % 3);
}

QString initials(const QString& name)
{
    const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return firstCharacters(words[0], 2).toUpper();
    return (firstCharacters(words[0], 1) + firstCharacters(words[1], 1)).toUpper();
}

Style style(const QString& name)
{
    return {gradientIndex(name), initials(name)};
}

} // namespace artwork_placeholder

std::optional<bool> isVideo(const Track& track)
{
    const AudioDecodeTier tier = decode_tier::forPath(track.id);
    if (tier == AudioDecodeTier::unsupported)
        return std::nullopt;
    return decode_tier::isVideo(tier);
}

std::optional<KindQueue> sameKindQueue(const Track& chosen, const QList<Track>& tracks)
{
    const auto kind = isVideo(chosen);
    if (!kind)
        return std::nullopt;
    KindQueue result;
    result.isVideo = *kind;
    std::optional<qsizetype> index;
    for (const Track& track : tracks) {
        if (isVideo(track) != kind)
            continue;
        // Before the append, size() is the position the track is about to get: for audio A, video
        // V, audio B with B chosen, the queue is A, B and the index 1.
        if (!index && track.id == chosen.id)
            index = result.queue.size();
        result.queue.append(track);
    }
    if (!index)
        return std::nullopt;
    result.index = *index;
    return result;
}

std::optional<PlayBatch> preferredPlayBatch(const QList<Track>& tracks)
{
    const QList<Track> audio = filterAudioTracks(tracks);
    if (!audio.isEmpty())
        return PlayBatch{false, audio};
    QList<Track> videos;
    for (const Track& track : tracks) {
        if (decode_tier::isVideoFile(track.id))
            videos.append(track);
    }
    if (!videos.isEmpty())
        return PlayBatch{true, videos};
    return std::nullopt;
}

QList<Track> filterAudioTracks(const QList<Track>& tracks)
{
    QList<Track> out;
    for (const Track& track : tracks) {
        if (decode_tier::isAudioFile(track.id))
            out.append(track);
    }
    return out;
}

QList<Track> filterPlayableTracks(const QList<Track>& tracks)
{
    QList<Track> out;
    for (const Track& track : tracks) {
        if (decode_tier::isMediaFile(track.id))
            out.append(track);
    }
    return out;
}

} // namespace varnel
