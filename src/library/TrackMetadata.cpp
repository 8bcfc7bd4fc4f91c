#include "library/TrackMetadata.h"

#include <QFile>

#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/tag.h>
#include <taglib/tstring.h>

#include <memory>

namespace varnel {
namespace {

std::optional<QString> tagText(const TagLib::String& value)
{
    if (value.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(value.toCString(true));
}

} // namespace

TrackMetadata TrackMetadata::read(const QString& path)
{
    return readIfSupported(path).value_or(TrackMetadata{});
}

std::optional<TrackMetadata> TrackMetadata::readIfSupported(const QString& path)
{
    TrackMetadata metadata;
    const QByteArray fileName = QFile::encodeName(path);
    TagLib::FileRef ref(fileName.constData(), true, TagLib::AudioProperties::Average);
    TagLib::File* file = ref.file();
    // TagLib picks its parser by extension and doesn't list .mov, which is the same
    // ISO base-media container as .mp4.
    std::unique_ptr<TagLib::MP4::File> movFile;
    if (!file && path.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive)) {
        movFile = std::make_unique<TagLib::MP4::File>(fileName.constData(), true, TagLib::AudioProperties::Average);
        if (movFile->isValid())
            file = movFile.get();
    }
    if (!file || !file->isValid())
        return std::nullopt;
    if (const TagLib::AudioProperties* properties = file->audioProperties())
        metadata.durationSeconds = properties->lengthInMilliseconds() / 1000.0;
    if (const TagLib::Tag* tag = file->tag()) {
        metadata.title = tagText(tag->title());
        metadata.artist = tagText(tag->artist());
        metadata.album = tagText(tag->album());
        metadata.genre = tagText(tag->genre());
    }
    return metadata;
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
