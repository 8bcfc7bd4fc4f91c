#include "library/TrackMetadata.h"

#include "library/TagFileStream.h"

#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/tpropertymap.h>
#include <taglib/tstring.h>

#include <memory>

namespace varnel {
namespace {

// The first value stored under the first of `keys` that the file has; an empty text when that
// key is there with nothing in it. TagLib's property names are its unified upper-case ones
// (ID3 frames, MP4 atoms and Vorbis comments alike).
std::optional<QString> firstValue(const TagLib::PropertyMap& properties, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const auto found = properties.find(key);
        if (found == properties.end())
            continue;
        if (found->second.isEmpty())
            return QString();
        // Cut before converting: a hostile tag may hold megabytes.
        const TagLib::String& value = found->second.front();
        const TagLib::String head = value.size() > kMaxTagTextLength ? value.substr(0, kMaxTagTextLength) : value;
        return cappedTagText(QString::fromUtf8(head.toCString(true)));
    }
    return std::nullopt;
}

} // namespace

TrackMetadata TrackMetadata::read(const QString& path)
{
    return readIfSupported(path).value_or(TrackMetadata{});
}

std::optional<TrackMetadata> TrackMetadata::readIfSupported(const QString& path)
{
    TrackMetadata metadata;
    const TagFileStream opened(path);
    if (!opened.stream())
        return std::nullopt;
    TagLib::FileRef ref(opened.stream(), true, TagLib::AudioProperties::Average);
    TagLib::File* file = ref.file();
    // TagLib picks its parser by extension and doesn't list .mov, which is the same
    // ISO base-media container as .mp4.
    std::unique_ptr<TagLib::MP4::File> movFile;
    if (!file && path.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive)) {
        movFile = std::make_unique<TagLib::MP4::File>(opened.stream(), true, TagLib::AudioProperties::Average);
        if (movFile->isValid())
            file = movFile.get();
    }
    if (!file || !file->isValid())
        return std::nullopt;
    if (const TagLib::AudioProperties* properties = file->audioProperties())
        metadata.durationSeconds = properties->lengthInMilliseconds() / 1000.0;
    // The same keys in the same order as the ffprobe reader (TagReader::parse), so that a file
    // gives the same row whichever reader read it: the artist falls back to the album artist.
    const TagLib::PropertyMap properties = file->properties();
    metadata.title = firstValue(properties, {"TITLE"});
    metadata.artist = firstValue(properties, {"ARTIST", "ALBUMARTIST", "ALBUM_ARTIST"});
    metadata.album = firstValue(properties, {"ALBUM"});
    metadata.genre = firstValue(properties, {"GENRE"});
    return metadata;
}

QString cappedTagText(QString text)
{
    if (text.size() <= kMaxTagTextLength)
        return text;
    // Never split a surrogate pair.
    const qsizetype keep = text.at(kMaxTagTextLength - 1).isHighSurrogate() ? kMaxTagTextLength - 1 : kMaxTagTextLength;
    text.truncate(keep);
    text.squeeze();
    return text;
}

std::optional<QString> nonEmptyTrimmed(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return nonEmptyTrimmed(*text);
}

} // namespace varnel
