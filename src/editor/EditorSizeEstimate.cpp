/*
 * Estimates output sizes from clip facts that the caller has already gathered. The mode decides
 * the method: a format's fixed rate times duration, a re-encode at a bitrate supplied by the edit
 * rules, a share of the existing bytes, or the files' own bytes. The text line is built on the
 * same total, and zero doubles as the sign for an unknown size. Nothing is kept between calls.
 */
#include "editor/EditorSizeEstimate.h"

#include "convert/EditPlan.h"
#include "library/AudioDecodeTier.h"

#include <algorithm>
#include <cmath>

namespace varnel::EditorSizeEstimate {

namespace {

constexpr std::int64_t kSoundBitrate = 128'000;

std::int64_t truncated(double value)
{
    return static_cast<std::int64_t>(std::trunc(value));
}

// Bits per second become bytes with the factor 0.125. At 8,000,000 bit/s of video, ten seconds
// give 8,128,000 × 0.125 × 10 = 10,160,000 bytes. A negative length counts as zero.
std::int64_t videoBytes(std::int64_t videoBitrate, double seconds)
{
    return truncated(static_cast<double>(videoBitrate + kSoundBitrate) * 0.125 * std::max(0.0, seconds));
}

// The sources of every clip, or nothing when there are none or one is missing.
std::optional<QList<EditSource>> allProbed(const QList<Clip>& clips)
{
    if (clips.isEmpty())
        return std::nullopt;
    QList<EditSource> sources;
    for (const Clip& clip : clips) {
        // One clip without a reading makes the whole result unknown, so a partial sum isn't shown
        // as the full estimate.
        if (!clip.source)
            return std::nullopt;
        sources << *clip.source;
    }
    return sources;
}

std::int64_t reencodedBytes(const QList<Clip>& clips, const VideoEditOptions& options)
{
    const auto sources = allProbed(clips);
    if (!sources)
        return 0;
    std::int64_t total = 0;
    for (const EditSource& source : *sources) {
        // The bitrate is worked out per source, because it depends on that file's own bitrate and
        // picture size as well as on the shared options.
        const std::int64_t bitrate =
            EditRules::editBitrate(source.videoBitrate, options.quality, options.codec, options.resolution,
                                   options.frame, options.frameMode, source.size);
        total += videoBytes(bitrate, source.duration);
    }
    return total;
}

std::int64_t fileBytes(const QList<Clip>& clips)
{
    std::int64_t total = 0;
    // Unlike allProbed, a clip without information adds zero here while the others still count.
    for (const Clip& clip : clips)
        total += clip.info ? clip.info->bytes : 0;
    return total;
}

} // namespace

std::int64_t audioBytesPerSecond(AudioConvertFormat format)
{
    switch (format) {
    case AudioConvertFormat::Mp3_320:
        // The MP3 rates are the named kilobits divided by eight: 320,000 / 8 = 40,000.
        return 40'000;
    case AudioConvertFormat::Mp3_192:
        return 24'000;
    case AudioConvertFormat::Mp3_128:
        return 16'000;
    case AudioConvertFormat::M4a:
        return 32'000;
    case AudioConvertFormat::Flac:
        return 97'500;
    case AudioConvertFormat::Wav:
        return 176'400;
    }
    return 0;
}

std::int64_t partSize(const EditorChoices& choices, const Clip& current, double seconds)
{
    if (choices.lossless) {
        const EditorClipInfo info = current.info.value_or(EditorClipInfo{});
        // Without a positive duration there is no share to take, and the division below would have
        // no meaning.
        if (info.duration <= 0)
            return 0;
        // The share is held between 0 and 1, so a part can't be estimated larger than its file.
        // For 50 of 200 seconds in a 100 MB file it is 0.25, giving 25 MB.
        return truncated(static_cast<double>(info.bytes) * std::min(1.0, std::max(0.0, seconds / info.duration)));
    }
    // Before the file has been probed, the bitrate rule is asked with a source bitrate of 0.
    const std::int64_t sourceBitrate = current.source ? current.source->videoBitrate : 0;
    return videoBytes(EditRules::videoBitrate(choices.quality, sourceBitrate, choices.codec), seconds);
}

std::int64_t bytes(const Input& input)
{
    const EditorChoices& choices = input.choices;
    switch (input.mode) {
    case EditorMode::Audio: {
        std::int64_t total = 0;
        for (const Clip& clip : input.clips) {
            const double seconds = clip.info ? std::max(0.0, clip.info->duration) : 0;
            total += truncated(seconds * static_cast<double>(audioBytesPerSecond(choices.audioFormat)));
        }
        return total;
    }
    case EditorMode::Video:
        return reencodedBytes(input.clips, choices.videoEditOptions({}, false));
    case EditorMode::Crop: {
        // Crop is estimated with default edit options and added space, so the quality, codec and
        // resolution held in the choices don't move this figure.
        VideoEditOptions plain;
        plain.frameMode = EditFrameMode::Space;
        return reencodedBytes(input.clips, plain);
    }
    case EditorMode::Trim:
        // No trim range means zero seconds, which comes out as zero bytes on both of partSize's
        // paths.
        return partSize(choices, input.current, input.trim ? input.trim->second - input.trim->first : 0);
    case EditorMode::Split:
        // The whole file's bytes, however many cuts there are; the cuts aren't part of the input.
        return input.current.info ? input.current.info->bytes : 0;
    case EditorMode::Join: {
        const bool video = std::any_of(input.clips.begin(), input.clips.end(),
                                       [](const Clip& clip) { return decode_tier::isVideoFile(clip.path); });
        // The video test comes first, so an audio-only join adds up its files without asking
        // whether the choices need a re-encode. Only the re-encoding path below needs every source
        // probed.
        if (!video || !choices.joinNeedsReencode(input.mutedClips))
            return fileBytes(input.clips);
        const auto sources = allProbed(input.clips);
        if (!sources)
            return 0;
        return EditPlan::joinSizeEstimate(*sources, choices.videoEditOptions(input.mutedClips, true));
    }
    }
    return 0;
}

QString text(const Input& input)
{
    const std::int64_t total = bytes(input);
    QString line = total < 1 ? QStringLiteral("≈ —") : EditRules::sizeText(total);
    // Trim and Split act on the current file alone, so a file count would say nothing. Elsewhere
    // one clip gives " · 1 file", and none or several take the plural.
    if (input.mode == EditorMode::Trim || input.mode == EditorMode::Split)
        return line;
    const auto count = input.clips.size();
    return line + QStringLiteral(" · %1 file%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace varnel::EditorSizeEstimate
