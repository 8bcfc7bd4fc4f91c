/*
 * Turns edit settings into ffmpeg filter chains and argument lists for a single clip, and supplies
 * the pieces that joins share. The size chains return lists of filter steps, where an empty list
 * means the picture already fits. The sound side returns a plan instead: graph statements, the
 * label to map and a music path, which the caller must add as the input whose index it passed in.
 * singleClipArguments puts both together for a re-encode, while losslessRotateArguments copies the
 * streams and changes just the stored rotation.
 */
#include "convert/EditPlan.h"

#include "platform/NumberText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace varnel::EditPlan {

namespace {

const QString kStereo48k = QStringLiteral("aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo");

QString three(double value)
{
    return machineNumber(value, 3);
}

// Whole pixels of a size side ("%d" of the truncated double).
long long whole(double value)
{
    // Casting NaN or infinity to an integer is undefined in C++, so both become 0.
    return std::isfinite(value) ? static_cast<long long>(value) : 0;
}

// ceil that ignores the last bits of floating-point noise (1080 × 16 ÷ 9 is 1920, not 1921).
double ceilSide(double value)
{
    return std::ceil(value - 1e-9);
}

bool sameSize(const PictureSize& a, const PictureSize& b)
{
    return a.width == b.width && a.height == b.height;
}

} // namespace

QString timestamp(double seconds)
{
    return ffmpegTime(seconds);
}

QString widthHeight(double width, double height)
{
    return QString::number(whole(width)) + QLatin1Char(':') + QString::number(whole(height));
}

// Scales the picture until it covers the frame, then cuts off what hangs over. For 1280 × 720 into
// 1080 × 1920 the factor is the larger of 0.84 and 2.67, which gives "scale=3414:1920" and then
// "crop=1080:1920".
QStringList fillChain(const PictureSize& source, const PictureSize& frame)
{
    // With no known size there is no ratio to keep, so the picture is simply scaled to the frame.
    if (source.width <= 0 || source.height <= 0)
        return {QStringLiteral("scale=") + widthHeight(frame.width, frame.height)};
    if (sameSize(source, frame))
        return {};
    const double grow = std::max(frame.width / source.width, frame.height / source.height);
    // Rounds up, never down, so that the picture can't end up narrower or lower than the frame and
    // make the crop fail. Sides are made even because yuv420p halves the colour planes, and the
    // smallest result is 2.
    const auto side = [grow](double length, double least) {
        auto scaled = static_cast<long long>(ceilSide(length * grow));
        if (scaled % 2 != 0)
            ++scaled;
        scaled = std::max(scaled, whole(least));
        return scaled < 3 ? 2LL : scaled;
    };
    const long long width = side(source.width, frame.width);
    const long long height = side(source.height, frame.height);
    QStringList steps{QStringLiteral("scale=%1:%2").arg(width).arg(height)};
    // Given no position, ffmpeg's crop takes the middle of the picture.
    if (width != whole(frame.width) || height != whole(frame.height))
        steps.append(QStringLiteral("crop=") + widthHeight(frame.width, frame.height));
    return steps;
}

// Keeps the whole picture at the given scale where it fits and fills the rest with black. 1920 ×
// 1080 at 0.5 in a 1080 × 1920 frame becomes 960 × 540, padded by 60 at each side and 690 above
// and below.
QStringList keepSizeChain(const PictureSize& source, const PictureSize& frame, double scale)
{
    if (source.width <= 0 || source.height <= 0)
        return {QStringLiteral("scale=") + widthHeight(frame.width, frame.height)};
    const double width = std::max(2.0, 2.0 * std::round(source.width * scale / 2.0));
    const double height = std::max(2.0, 2.0 * std::round(source.height * scale / 2.0));
    QStringList steps;
    // Even at scale 1 an odd side needs this step: 1281 is rounded to 1282.
    if (width != source.width || height != source.height)
        steps.append(QStringLiteral("scale=") + widthHeight(width, height));
    double pictureWidth = width;
    double pictureHeight = height;
    // Each side is limited on its own, so one clip can be cropped in width and still padded in
    // height. The crop must come first, because pad refuses a target smaller than its input.
    if (width > frame.width || height > frame.height) {
        pictureWidth = std::min(width, frame.width);
        pictureHeight = std::min(height, frame.height);
        steps.append(QStringLiteral("crop=") + widthHeight(pictureWidth, pictureHeight));
    }
    if (frame.width > pictureWidth || frame.height > pictureHeight)
        steps.append(QStringLiteral("pad=") + widthHeight(frame.width, frame.height) +
                     QStringLiteral(":(ow-iw)/2:(oh-ih)/2:color=black"));
    return steps;
}

// The rectangle is in source pixels, so the crop has to run before the scale. Fractions are cut
// off, not rounded.
QStringList cropChain(const PictureRect& rect, const PictureSize& output)
{
    QStringList steps{QStringLiteral("crop=%1:%2:%3:%4")
                          .arg(whole(rect.width))
                          .arg(whole(rect.height))
                          .arg(whole(rect.x))
                          .arg(whole(rect.y))};
    if (output.width != rect.width || output.height != rect.height)
        steps.append(QStringLiteral("scale=") + widthHeight(output.width, output.height));
    return steps;
}

// Returns nothing when clipSize has no size to offer, and a ClipFrame with empty steps when the
// source can stay as it is.
std::optional<ClipFrame> clipFrameChain(EditResolution resolution, EditFrame frame, EditFrameMode mode,
                                        const PictureSize& source)
{
    const std::optional<PictureSize> output = EditRules::clipSize(source, false, resolution, frame, mode);
    if (!output)
        return std::nullopt;
    if (frame == EditFrame::Auto) {
        if (sameSize(*output, source))
            return ClipFrame{{}, *output};
        return ClipFrame{{QStringLiteral("scale=") + widthHeight(output->width, output->height)}, *output};
    }
    // Auto has returned by now. The dereference relies on frameAspect giving a ratio for every
    // other frame.
    const double aspect = *EditRules::frameAspect(frame);
    if (mode == EditFrameMode::Space) {
        // A single clip is laid out as a list of one. Without a layout, Space continues with the
        // crop below.
        if (const auto layout = EditRules::spaceLayout({source}, frame, resolution))
            return ClipFrame{keepSizeChain(source, *output, layout->clipScale(frame, source)), *output};
    }
    // A picture within 0.01 of the wanted ratio isn't cropped to shape, it just loses its odd
    // pixels: 1921 × 1080 for 16:9 is 1.7787 against 1.7778, so the rectangle is 1920 × 1080 from
    // the top left corner.
    const PictureRect rect =
        std::abs(source.width / source.height - aspect) < 0.01
            ? PictureRect{0, 0, source.width - std::fmod(source.width, 2.0), source.height - std::fmod(source.height, 2.0)}
            : EditRules::cropRect(source, aspect, 0.5);
    if (rect.width == source.width && rect.height == source.height && sameSize(*output, source))
        return ClipFrame{{}, *output};
    return ClipFrame{cropChain(rect, *output), *output};
}

QStringList videoCodecArguments(EditCodec codec, std::int64_t bitrate, EditContainer container)
{
    QStringList arguments{"-c:v", codec == EditCodec::Hevc ? "libx265" : "libx264", "-b:v", QString::number(bitrate),
                          "-pix_fmt", "yuv420p"};
    // Apple's players expect this tag on HEVC, while ffmpeg's own choice for MP4 is "hev1".
    if (codec == EditCodec::Hevc && container != EditContainer::Mkv)
        arguments << "-tag:v" << "hvc1";
    return arguments;
}

// Converts, trims, sets the volume and fades, in that order, and leaves the result under the label
// "[music]", which soundtrackGraph relies on.
QString musicChain(int input, float volume, double duration)
{
    const Soundtrack::Fades fades = Soundtrack::fadeLengths(duration);
    QStringList steps{QStringLiteral("[%1:a:0]").arg(input) + kStereo48k};
    // Callers loop the music input endlessly, so the trim is what gives it an end. The timestamps
    // restart at 0 because the fade times below count from there.
    if (duration > 0)
        steps.append(QStringLiteral("atrim=0:") + three(duration) + QStringLiteral(",asetpts=PTS-STARTPTS"));
    steps.append(QStringLiteral("volume=") + three(volume));
    if (fades.in > 0)
        steps.append(QStringLiteral("afade=t=in:st=0:d=") + three(fades.in));
    // The fade must end with the sound, so it starts its own length earlier: 3 seconds in a 60
    // second edit give "st=57.000:d=3.000".
    if (fades.out > 0)
        steps.append(QStringLiteral("afade=t=out:st=") + three(duration - fades.out) + QStringLiteral(":d=") +
                     three(fades.out));
    return steps.join(QLatin1Char(',')) + QStringLiteral("[music]");
}

// Uses just the first entry of sourceAudio, which is either a raw stream of input 0 such as
// "[0:a:0]" or a label made by an earlier filter such as "[ac]".
SoundtrackPlan soundtrackGraph(const Soundtrack& soundtrack, const QStringList& sourceAudio, int musicInput,
                               double duration)
{
    SoundtrackPlan plan;
    if (!soundtrack.hasMusic()) {
        // A filter label has to be mapped by name or ffmpeg rejects the graph for an unconnected
        // output. A raw stream needs no filter, so the caller maps the input's sound directly.
        if (!sourceAudio.isEmpty() && !sourceAudio.first().startsWith(QLatin1String("[0:")))
            plan.audioMap = sourceAudio.first();
        else
            plan.mapsAllAudio = true;
        return plan;
    }
    plan.musicPath = soundtrack.music;
    const QString music = musicChain(musicInput, soundtrack.effectiveMusicVolume(), duration);
    // With nothing to mix, the music alone becomes the sound, even in a mode that would keep the
    // original.
    if (soundtrack.mode == Soundtrack::Mode::Replace || sourceAudio.isEmpty()) {
        plan.graph = {music};
        plan.audioMap = QStringLiteral("[music]");
        return plan;
    }
    QString original = sourceAudio.first();
    // A raw stream is first brought to the music's sample rate and layout. A join's label already
    // has that format.
    if (original.startsWith(QLatin1String("[0:"))) {
        plan.graph.append(original + kStereo48k + QStringLiteral("[orig]"));
        original = QStringLiteral("[orig]");
    }
    plan.graph.append(music);
    // The original must be the first input, because "duration=first" ends the mix with it.
    // "normalize=0" stops amix from lowering both sounds.
    plan.graph.append(original + QStringLiteral("[music]amix=inputs=2:duration=first:dropout_transition=0:normalize=0[a]"));
    plan.audioMap = QStringLiteral("[a]");
    return plan;
}

QStringList singleClipArguments(const EditSource& source, const VideoEditOptions& options, const QString& output)
{
    QStringList chain;
    if (const auto frame = clipFrameChain(options.resolution, options.frame, options.frameMode, source.size))
        chain = frame->steps;
    // Also keeps the chain from being empty, so a clip that needs no resizing still gives a valid
    // "[0:v:0]setsar=1[v]".
    chain.append(QStringLiteral("setsar=1"));
    const SoundtrackPlan plan = soundtrackGraph(options.soundtrack, source.hasAudio ? QStringList{"[0:a:0]"} : QStringList(),
                                                1, source.duration);
    QStringList arguments{"-y", "-nostdin", "-i", source.path};
    if (plan.musicPath)
        arguments << "-stream_loop" << "-1" << "-i" << *plan.musicPath;
    const QStringList statements = QStringList{QStringLiteral("[0:v:0]") + chain.join(QLatin1Char(',')) +
                                               QStringLiteral("[v]")} +
                                   plan.graph;
    arguments << "-filter_complex" << statements.join(QLatin1Char(';')) << "-map" << "[v]";
    if (plan.audioMap)
        arguments << "-map" << *plan.audioMap;
    else if (plan.mapsAllAudio)
        arguments << "-map" << "0:a?";
    arguments << videoCodecArguments(options.codec,
                                     EditRules::editBitrate(source.videoBitrate, options.quality, options.codec,
                                                            options.resolution, options.frame, options.frameMode,
                                                            source.size),
                                     options.container);
    arguments << "-c:a" << "aac" << "-b:a" << "192k" << "-sn";
    if (plan.musicPath)
        arguments << "-shortest";
    if (options.container != EditContainer::Mkv)
        arguments << "-movflags" << "+faststart";
    arguments << output;
    return arguments;
}

bool takesDisplayRotation(const QString& versionLine)
{
    static const QRegularExpression pattern(QStringLiteral("version\\s+(\\S+)"));
    const QRegularExpressionMatch match = pattern.match(versionLine);
    const QString version = match.hasMatch() ? match.captured(1) : versionLine.trimmed();
    if (version.isEmpty() || !version.front().isDigit())
        return true;
    return version.section(QLatin1Char('.'), 0, 0).toInt() >= 7;
}

std::optional<QStringList> losslessRotateArguments(const EditSource& source, EditRotation rotation,
                                                   EditContainer container, const QString& output,
                                                   bool displayRotationOption)
{
    if (container == EditContainer::Mkv || !source.hasVideo)
        return std::nullopt;
    // The new turn is added to the one already stored, since the result replaces it: 90 plus 180
    // is 270, normalised to -90.
    const int degrees = EditSource::normalizedRotation(source.rotation + EditRotations::degrees(rotation));
    QStringList arguments{"-y", "-nostdin"};
    // This is an input option, so it has no effect unless it stands before "-i".
    if (displayRotationOption)
        arguments << "-display_rotation:v:0" << QString::number(degrees);
    arguments << "-i" << source.path << "-map" << "0:v:0" << "-map" << "0:a?" << "-c" << "copy";
    // The tag is written as 0 to 359. A remainder keeps its sign in C++, hence the added 360: -90
    // becomes 270.
    if (!displayRotationOption)
        arguments << "-metadata:s:v:0" << QStringLiteral("rotate=%1").arg(((degrees % 360) + 360) % 360);
    arguments << "-sn";
    if (source.videoCodec == QLatin1String("hevc"))
        arguments << "-tag:v" << "hvc1";
    arguments << "-movflags" << "+faststart" << output;
    return arguments;
}

} // namespace varnel::EditPlan
