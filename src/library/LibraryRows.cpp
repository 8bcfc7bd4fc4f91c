/*
 * Turns one path into a Track in two steps: readTags asks TagLib or the probe first, by decode
 * tier, and turns to the other when the first gives nothing; buildRow then fills the gaps.
 * Failures are not reported: when neither reader succeeds, the metadata is empty and the row gets
 * its title from the path.
 */
#include "library/LibraryRows.h"

#include "library/AudioDecodeTier.h"

namespace varnel::library_rows {
namespace {

// Tests presence, not content: a tag set to blank text still counts as a tag.
bool hasNoTags(const TrackMetadata& metadata)
{
    return !metadata.title && !metadata.artist && !metadata.album && !metadata.genre;
}

} // namespace

QString fallbackTitle(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Only the last extension goes: "/m/a.b.mp3" gives "a.b".
    return dot < 0 ? name : name.left(dot);
}

TrackMetadata readTags(const QString& path, const TagProbe& probe)
{
    // Calling an empty std::function throws, so a probe that wasn't given answers like one that
    // failed.
    const auto probeTags = [&]() -> std::optional<TrackMetadata> { return probe ? probe(path) : std::nullopt; };
    const AudioDecodeTier tier = decode_tier::forPath(path);
    if (tier == AudioDecodeTier::ffmpeg || tier == AudioDecodeTier::videoPending) {
        auto probed = probeTags();
        if (!probed)
            return TrackMetadata::readIfSupported(path).value_or(TrackMetadata{});
        if (hasNoTags(*probed)) {
            // Only the four text tags are replaced; the duration stays the probe's.
            if (const auto tagged = TrackMetadata::readIfSupported(path)) {
                probed->title = tagged->title;
                probed->artist = tagged->artist;
                probed->album = tagged->album;
                probed->genre = tagged->genre;
            }
        }
        return *probed;
    }
    auto tagged = TrackMetadata::readIfSupported(path);
    if (!tagged)
        return probeTags().value_or(TrackMetadata{});
    // QuickTime files keep their tags in user-data atoms that TagLib doesn't read.
    if (hasNoTags(*tagged) && path.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive)) {
        if (auto probed = probeTags()) {
            // A duration of 0 means the probe found none, so TagLib's is kept.
            if (probed->durationSeconds == 0)
                probed->durationSeconds = tagged->durationSeconds;
            return *probed;
        }
    }
    return *tagged;
}

Track buildRow(const QString& path, const TrackMetadata& metadata, const QDateTime& addedAt)
{
    Track row;
    row.id = path;
    row.title = nonEmptyTrimmed(metadata.title).value_or(fallbackTitle(path));
    row.artist = nonEmptyTrimmed(metadata.artist).value_or(QString::fromLatin1(kUnknownArtist));
    row.album = nonEmptyTrimmed(metadata.album).value_or(QString::fromLatin1(kUnknownAlbum));
    row.genre = nonEmptyTrimmed(metadata.genre).value_or(QString());
    row.durationSeconds = metadata.durationSeconds;
    row.addedAt = addedAt;
    return row;
}

} // namespace varnel::library_rows
