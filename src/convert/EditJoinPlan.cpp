/*
 * Builds the ffmpeg command that joins several clips into one video, and works out the frame,
 * bitrate and file size that go with it. One rule per clip decides whether its picture is cut to
 * fill the shared frame or kept at a scale, and both the filter graph and the bitrate read that
 * same rule, so the estimate follows what is encoded. The graph normalises each clip, chains them
 * with concat, and then passes the joined sound to soundtrackGraph for any music. Input order
 * matters: the clips take indexes 0 to n-1 and the music follows as n.
 */
#include "convert/EditPlan.h"

#include "platform/NumberText.h"

#include <algorithm>

namespace varnel::EditPlan {

namespace {

QList<PictureSize> sizesOf(const QList<EditSource>& sources)
{
    QList<PictureSize> sizes;
    for (const EditSource& source : sources)
        sizes.append(source.size);
    return sizes;
}

// These two resolutions make an Auto join keep each clip at a scale. With the others, Auto cuts
// the clips to fill the frame.
bool ownSize(EditResolution resolution)
{
    return resolution == EditResolution::Original || resolution == EditResolution::P1080;
}

// How one clip's picture reaches the join's frame: cut to fill it, or kept at a scale.
struct ClipRule {
    bool fill = false;
    double scale = 1;
    bool keptByFillScale = false;
};

// Auto is settled by the resolution alone. A fixed frame in Space mode takes its scale from a
// layout worked out over all the clips, and when there is no layout it falls through to filling,
// as every other mode does.
ClipRule ruleFor(const PictureSize& size, const QList<PictureSize>& sizes, const PictureSize& frame,
                 const VideoEditOptions& options)
{
    if (options.frame == EditFrame::Auto) {
        if (!ownSize(options.resolution))
            return {true, 1, false};
        return {false, EditRules::fillScale(true, size, frame), true};
    }
    if (options.frameMode == EditFrameMode::Space) {
        if (const auto layout = EditRules::spaceLayout(sizes, options.frame, options.resolution))
            return {false, layout->clipScale(options.frame, size), false};
    }
    return {true, 1, false};
}

} // namespace

PictureSize joinFrame(const QList<EditSource>& sources, const VideoEditOptions& options)
{
    return EditRules::outputFrame(sizesOf(sources), options.resolution, options.frame, options.frameMode,
                                  ownSize(options.resolution));
}

// Starts from the bitrate for the highest-rate clip, then scales it by the average share of the
// frame that the pictures cover, so black borders don't cost bits.
std::int64_t joinBitrate(const QList<EditSource>& sources, const VideoEditOptions& options)
{
    std::int64_t largest = 0;
    for (const EditSource& source : sources)
        largest = std::max(largest, source.videoBitrate);
    const std::int64_t base = EditRules::videoBitrate(options.quality, largest, options.codec);
    const PictureSize frame = joinFrame(sources, options);
    const QList<PictureSize> sizes = sizesOf(sources);
    double sum = 0;
    int counted = 0;
    for (const EditSource& source : sources) {
        // A clip with no width, or one that isn't a number, stays out of the average and is never
        // used as a divisor below.
        if (!(source.size.width > 0))
            continue;
        ++counted;
        const ClipRule rule = ruleFor(source.size, sizes, frame, options);
        // Without a height the scale would divide by zero. Such a clip is stretched over the whole
        // frame by fillChain, so it counts as fully covering it.
        if (rule.fill && source.size.height <= 0) {
            sum += 1;
            continue;
        }
        const double scale = rule.fill ? std::max(frame.width / source.size.width, frame.height / source.size.height)
                                       : rule.scale;
        sum += EditRules::placedAreaRatio(source.size, frame, scale);
    }
    const double factor = counted > 0 ? sum / counted : 1.0;
    // The reduced rate has a floor of 600,000 or the base, whichever is lower: a base of 4,000,000
    // can't drop under 600,000, and a base of 500,000 stays at 500,000 or more.
    return std::max(EditRules::scaledBitrate(base, factor), std::min<std::int64_t>(base, 600'000));
}

QStringList joinArguments(const QList<EditSource>& sources, const VideoEditOptions& options, const QString& output)
{
    const PictureSize frame = joinFrame(sources, options);
    const QList<PictureSize> sizes = sizesOf(sources);
    // The first clip sets the rate for the whole join, capped at 60: 120 gives 60, 25 stays 25,
    // and an empty list or a missing rate gives 30.
    const double rate = !sources.isEmpty() && sources.first().frameRate > 0 ? std::min(sources.first().frameRate, 60.0) : 30.0;
    const Soundtrack& soundtrack = options.soundtrack;
    const bool musicReplaces = soundtrack.hasMusic() && soundtrack.mode == Soundtrack::Mode::Replace;

    QStringList arguments{"-y", "-nostdin"};
    for (const EditSource& source : sources)
        arguments << "-i" << source.path;

    QStringList statements;
    QString concatInputs;
    double total = 0;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const EditSource& source = sources.at(i);
        total += source.duration;
        const ClipRule rule = ruleFor(source.size, sizes, frame, options);
        QStringList steps;
        // A clip kept by the fill scale that already matches the frame gets no size steps, which
        // also spares it the even rounding in keepSizeChain.
        if (rule.fill)
            steps = fillChain(source.size, frame);
        else if (!(rule.keptByFillScale && rule.scale == 1 && source.size == frame))
            steps = keepSizeChain(source.size, frame, rule.scale);
        // The concat filter needs matching size and pixel shape from its segments, so each clip
        // ends with the same settings.
        steps << QStringLiteral("setsar=1") << QStringLiteral("fps=") + machineNumber(rate, 3)
              << QStringLiteral("format=yuv420p");
        const QString index = QString::number(i);
        statements.append(QStringLiteral("[") + index + QStringLiteral(":v:0]") + steps.join(QLatin1Char(',')) +
                          QStringLiteral("[v") + index + QLatin1Char(']'));
        concatInputs += QStringLiteral("[v") + index + QLatin1Char(']');
        if (musicReplaces)
            continue;
        // With a=1, concat expects one sound stream per segment. A silent clip therefore gets
        // generated silence of its own length, and a muted clip keeps its stream at volume 0.
        if (source.hasAudio) {
            statements.append(QStringLiteral("[") + index +
                              QStringLiteral(":a:0]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo") +
                              (soundtrack.mutedClips.count(static_cast<int>(i)) ? QStringLiteral(",volume=0") : QString()) +
                              QStringLiteral("[a") + index + QLatin1Char(']'));
        } else {
            statements.append(QStringLiteral("anullsrc=r=48000:cl=stereo,atrim=0:") + machineNumber(source.duration, 3) +
                              QStringLiteral("[a") + index + QLatin1Char(']'));
        }
        concatInputs += QStringLiteral("[a") + index + QLatin1Char(']');
    }
    // Labels must run segment by segment. Two clips with sound give
    // "[v0][a0][v1][a1]concat=n=2:v=1:a=1[vc][ac]".
    statements.append(concatInputs + QStringLiteral("concat=n=%1:v=1:a=%2[vc]").arg(sources.size()).arg(musicReplaces ? 0 : 1) +
                      (musicReplaces ? QString() : QStringLiteral("[ac]")));
    // The music's input index equals the number of clips, so its "-i" has to come directly after
    // theirs.
    const SoundtrackPlan plan = soundtrackGraph(soundtrack, musicReplaces ? QStringList() : QStringList{"[ac]"},
                                                static_cast<int>(sources.size()), total);
    // "-stream_loop" applies to the input that follows it, so it must stand before the music's
    // "-i".
    if (plan.musicPath)
        arguments << "-stream_loop" << "-1" << "-i" << *plan.musicPath;
    statements += plan.graph;
    arguments << "-filter_complex" << statements.join(QLatin1Char(';')) << "-map" << "[vc]" << "-map"
              << plan.audioMap.value_or(QStringLiteral("[ac]"));
    arguments << videoCodecArguments(options.codec, joinBitrate(sources, options), options.container);
    arguments << "-c:a" << "aac" << "-b:a" << "192k";
    // The music input loops without end, so the output stops with its shortest stream.
    if (plan.musicPath)
        arguments << "-shortest";
    if (options.container != EditContainer::Mkv)
        arguments << "-movflags" << "+faststart";
    arguments << output;
    return arguments;
}

std::int64_t joinSizeEstimate(const QList<EditSource>& sources, const VideoEditOptions& options)
{
    double total = 0;
    for (const EditSource& source : sources)
        total += source.duration;
    return EditRules::estimatedBytes(joinBitrate(sources, options), total);
}

} // namespace varnel::EditPlan
