/*
 * Turns cut points into back-to-back spans and builds the file names and ffmpeg arguments for
 * cutting them. Everything is computed from the values passed in, and no process is started here.
 */
#include "convert/SplitPlan.h"

#include "library/AudioDecodeTier.h"
#include "platform/NumberText.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace varnel::SplitPlan {

namespace {

constexpr double kLeastPart = 0.1; // seconds

bool isVideoSource(const QString& source)
{
    return decode_tier::isVideoFile(source);
}

} // namespace

QList<Part> parts(QList<double> points, double duration)
{
    // Written as a negation so that a NaN duration is refused too.
    if (!(duration > 0))
        return {};
    // The spacing test below looks only at the last kept bound, so the points must be ascending.
    std::sort(points.begin(), points.end());
    // For a duration of 10, the points 0.05, 3, 3.05 and 9.95 leave only 3, giving the parts 0 to
    // 3 and 3 to 10. A duration under 0.2 leaves no room for a point and stays one part.
    const double high = duration - kLeastPart;
    QList<double> bounds{0.0};
    for (double point : points) {
        if (!std::isfinite(point) || point < kLeastPart || point > high)
            continue;
        if (bounds.size() > 1 && point - bounds.last() < kLeastPart)
            continue;
        bounds.append(point);
    }
    bounds.append(duration);
    QList<Part> result;
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i)
        result.append({bounds.at(i), bounds.at(i + 1)});
    return result;
}

QStringList partURL(const QString& source, int count, const QString& extension)
{
    const QFileInfo info(source);
    QStringList urls;
    // Only the last suffix is dropped: trip.day1.mov with "mp4" gives "trip.day1 part 1.mp4".
    for (int k = 1; k <= std::max(count, 1); ++k)
        urls.append(info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(" part ") +
                    QString::number(k) + QLatin1Char('.') + extension);
    return urls;
}

std::optional<double> snapTime(const QList<double>& candidates, double target, double low, double high)
{
    std::optional<double> chosen;
    for (double candidate : candidates) {
        if (!(low <= candidate && candidate <= high))
            continue;
        // The strict comparison keeps the earlier candidate on a tie: 2 and 4 around a target of 3
        // give 2.
        if (!chosen || std::abs(candidate - target) < std::abs(*chosen - target))
            chosen = candidate;
    }
    return chosen;
}

QString labelSuffix(Mode mode)
{
    return mode == Mode::Lossless ? QStringLiteral(" (lossless)") : QStringLiteral(" (precise)");
}

QString outputExtension(const QString& source, Mode mode)
{
    const QString extension = QFileInfo(source).suffix();
    if (mode == Mode::Lossless)
        return extension;
    if (!isVideoSource(source))
        return QStringLiteral("m4a");
    static const QStringList kept{"mp4", "m4v", "mov", "mkv"};
    // Compared in lower case but returned as spelled, so "MOV" stays "MOV".
    return kept.contains(extension.toLower()) ? extension : QStringLiteral("mp4");
}

QStringList spanArguments(const QString& source, double start, std::optional<double> end, Mode mode,
                          const QString& output)
{
    // Before "-i" both times are positions in the source: 5 to 8 writes three seconds. After it,
    // "-to" would count on the output's clock, which restarts at the seek point.
    QStringList arguments{"-y", "-nostdin", "-ss", ffmpegTime(start)};
    if (end)
        arguments << "-to" << ffmpegTime(*end);
    arguments << "-i" << source;
    if (mode == Mode::Lossless) {
        arguments << "-c" << "copy";
    } else {
        if (!isVideoSource(source))
            arguments << "-vn";
        arguments << "-c:v" << "libx264" << "-b:v" << "6000k" << "-c:a" << "aac" << "-b:a" << "192k";
    }
    arguments << output;
    return arguments;
}

} // namespace varnel::SplitPlan
