/*
 * Derives the data rate of an edit and the file size that follows from it. editBitrate takes a
 * base rate from videoBitrate, scales it by the share of source pixels that pixelRatio finds in
 * the output, then caps it or lifts it to a floor. The byte estimates multiply a rate by seconds,
 * and sizeText words the result. No state is kept between calls.
 */
#include "mediaedit/EditRules.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <cmath>

namespace varnel::EditRules {

namespace {

constexpr std::int64_t kTargetFloor = 600'000;
constexpr std::int64_t kAssumedLeastSource = 400'000;

// Truncates toward zero; values outside the integer range (never produced by the callers)
// are held at its ends, not-a-number reads as 0.
std::int64_t truncated(double value)
{
    if (!(value == value))
        return 0;
    // The bound lies below 2^63, so the cast after the clamp stays defined.
    constexpr double limit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

double clamped(double value, double low, double high)
{
    if (!(value == value))
        return low;
    return std::clamp(value, low, high);
}

} // namespace

std::int64_t videoBitrate(EditQuality quality, std::int64_t sourceBitrate, EditCodec codec)
{
    double base = static_cast<double>(std::max(sourceBitrate, kAssumedLeastSource)) * qualityFactor(quality);
    if (codec == EditCodec::Hevc)
        base *= 0.65;
    const std::int64_t target =
        base <= static_cast<double>(kTargetFloor) ? kTargetFloor : truncated(std::min(base, double(maxVideoBitrate)));
    // High may exceed the source, and an unknown source gives no rate to limit by, so both skip
    // the limit below.
    if (quality == EditQuality::High || sourceBitrate <= 0)
        return target;
    const double share = quality == EditQuality::Match ? 1.0 : 0.5;
    // Small H.264 from a 100,000 source: the target is lifted from 200,000 to 600,000, the limit
    // is 50,000, and the 64,000 minimum wins.
    const std::int64_t limit = truncated(static_cast<double>(sourceBitrate) * share);
    return std::min(target, std::max(limit, minVideoBitrate));
}

std::int64_t scaledBitrate(std::int64_t bitrate, double factor)
{
    return std::min(truncated(static_cast<double>(bitrate) * clamped(factor, 0, 2)), maxVideoBitrate);
}

double placedAreaRatio(const PictureSize& clip, const PictureSize& frame, double scale)
{
    if (!clip.isValid())
        return 1;
    // The drawn clip is trimmed to the frame first, so black space adds nothing to the ratio.
    return std::min(frame.width, scale * clip.width) * std::min(frame.height, scale * clip.height) / clip.area();
}

double pixelRatio(EditResolution resolution, EditFrame frame, EditFrameMode mode, const PictureSize& sourceSize)
{
    if (sourceSize.width <= 0 || sourceSize.height <= 0)
        return 1;
    if (mode != EditFrameMode::Space) {
        const PictureSize output = frame == EditFrame::Auto ? capSize(resolution, sourceSize)
                                                             : fillSize(resolution, sourceSize, *frameAspect(frame));
        return output.area() / sourceSize.area();
    }
    // Auto has no space layout and falls through to the plain cap: 3840 × 2160 at P1080 becomes
    // 1920 × 1080, a ratio of 0.25.
    if (auto layout = spaceLayout({sourceSize}, frame, resolution))
        return placedAreaRatio(sourceSize, layout->render, layout->clipScale(frame, sourceSize));
    return capSize(resolution, sourceSize).area() / sourceSize.area();
}

std::int64_t flooredBitrate(std::int64_t bitrate, std::int64_t base)
{
    // A base already under 600,000 is its own floor: 500,000 scaled down to 125,000 returns to
    // 500,000.
    return std::max(bitrate, std::min(base, kTargetFloor));
}

std::int64_t editBitrate(std::int64_t sourceBitrate, EditQuality quality, EditCodec codec, EditResolution resolution,
                         EditFrame frame, EditFrameMode mode, const PictureSize& sourceSize)
{
    const std::int64_t base = videoBitrate(quality, sourceBitrate, codec);
    const double ratio = clamped(pixelRatio(resolution, frame, mode, sourceSize), 0, 2);
    const std::int64_t scaled = truncated(static_cast<double>(base) * ratio);
    if (scaled > maxVideoBitrate)
        return maxVideoBitrate;
    return flooredBitrate(scaled, base);
}

std::int64_t estimatedBytes(std::int64_t videoBitrate, double seconds)
{
    // 4,000,000 plus 128,000 for audio over 60 seconds gives 30,960,000 bytes.
    return truncated(static_cast<double>(videoBitrate + audioBitrate) * 0.125 * clamped(seconds, 0, 1e15));
}

// Unlike estimatedBytes, adds no audio rate.
std::int64_t streamBytes(std::int64_t bitrate, double seconds)
{
    if (bitrate <= 0)
        return 0;
    return truncated(clamped(seconds, 0, 1e15) * static_cast<double>(bitrate) * 0.125);
}

QString sizeText(std::int64_t bytes)
{
    const double value = static_cast<double>(bytes);
    if (bytes >= 1'000'000'000)
        return QStringLiteral("≈ %1 GB").arg(machineNumber(value / 1e9, 1));
    if (bytes >= 1'000'000)
        return QStringLiteral("≈ %1 MB").arg(static_cast<qint64>(std::round(value / 1e6)));
    // Anything that would round to 0 KB, even zero bytes, reads as 1 KB.
    return QStringLiteral("≈ %1 KB").arg(std::max<qint64>(1, static_cast<qint64>(std::round(value / 1e3))));
}

} // namespace varnel::EditRules
