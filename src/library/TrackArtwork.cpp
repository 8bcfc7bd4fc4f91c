/*
 * Opens the file through TagFileStream, lets TagLib pick a parser, then tests for the concrete
 * file class, because each format keeps its pictures in a different place. The tag helpers treat a
 * null tag as having no picture. They return copied bytes, since the TagLib objects that own the
 * originals are destroyed when readEmbedded returns.
 */
#include "library/TrackArtwork.h"

#include "library/TagFileStream.h"

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <memory>

namespace varnel {
namespace {

QByteArray bytesOf(const TagLib::ByteVector& data)
{
    return QByteArray(data.data(), qsizetype(data.size()));
}

QByteArray fromId3v2(TagLib::ID3v2::Tag* tag)
{
    if (!tag)
        return {};
    for (TagLib::ID3v2::Frame* frame : tag->frameListMap()["APIC"]) {
        // A frame filed under APIC need not have been parsed as a picture, so the cast is checked
        // and other frames are passed over.
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
            return bytesOf(picture->picture());
    }
    return {};
}

QByteArray fromFlacPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures)
{
    return pictures.isEmpty() ? QByteArray() : bytesOf(pictures.front()->data());
}

QByteArray fromXiph(TagLib::Ogg::XiphComment* comment)
{
    return comment ? fromFlacPictures(comment->pictureList()) : QByteArray();
}

QByteArray fromMp4(TagLib::MP4::Tag* tag)
{
    if (!tag || !tag->contains("covr"))
        return {};
    // An item of another type converts to an empty list, hence the check below.
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    return covers.isEmpty() ? QByteArray() : bytesOf(covers.front().data());
}

QByteArray fromAsf(TagLib::ASF::Tag* tag)
{
    if (!tag || !tag->contains("WM/Picture"))
        return {};
    for (const TagLib::ASF::Attribute& attribute : tag->attribute("WM/Picture")) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        // An attribute that holds no picture converts to an invalid one; the search then goes on
        // to the next.
        if (picture.isValid())
            return bytesOf(picture.picture());
    }
    return {};
}

} // namespace

QByteArray TrackArtwork::readEmbedded(const QString& path)
{
    // Declared before `ref` and `movFile` so that it is destroyed after them: both read through
    // its stream without owning it.
    const TagFileStream opened(path);
    if (!opened.stream())
        return {};
    // False skips the audio properties, which a picture doesn't need.
    TagLib::FileRef ref(opened.stream(), false);
    TagLib::File* file = ref.file();
    std::unique_ptr<TagLib::MP4::File> movFile;
    // FileRef finds no parser for the .mov extension, so the MP4 parser is tried directly on the
    // same stream.
    if (!file && path.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive)) {
        movFile = std::make_unique<TagLib::MP4::File>(opened.stream(), false);
        file = movFile.get();
    }
    if (!file || !file->isValid())
        return {};
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        return fromId3v2(mpeg->ID3v2Tag());
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        const QByteArray own = fromFlacPictures(flac->pictureList());
        // The file's own picture blocks win; the Xiph comment is consulted only when they give no
        // bytes.
        return own.isEmpty() ? fromXiph(flac->xiphComment()) : own;
    }
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file))
        return fromMp4(mp4->tag());
    if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
        return fromXiph(vorbis->tag());
    if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file))
        return fromXiph(opus->tag());
    if (auto* oggFlac = dynamic_cast<TagLib::Ogg::FLAC::File*>(file))
        return fromXiph(oggFlac->tag());
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file))
        return fromId3v2(aiff->tag());
    // A WAV can carry an INFO tag beside the ID3v2 one, and only the latter has picture frames, so
    // it is requested explicitly.
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file))
        return fromId3v2(wav->ID3v2Tag());
    if (auto* asf = dynamic_cast<TagLib::ASF::File*>(file))
        return fromAsf(asf->tag());
    // A format TagLib can open but that matches no class above counts as having no picture.
    return {};
}

} // namespace varnel
