#include "convert/ConvertModel.h"

#include "convert/BesideSource.h"
#include "convert/SplitPlan.h"
#include "platform/NumberText.h"


#include <algorithm>

namespace varnel {

namespace {

QString spanText(double start, double end)
{
    return formatDuration(start) + QStringLiteral("–") + formatDuration(end);
}

} // namespace

void ConvertModel::convertAudio(const QStringList& files, AudioConvertFormat format)
{
    for (const QString& file : files) {
        Job job;
        job.source = file;
        job.output = uniqueOutputURL(
            besideSource(file, QStringLiteral("converted"), AudioConvertFormats::fileExtension(format)));
        job.label = AudioConvertFormats::label(format);
        job.arguments = AudioConvertFormats::ffmpegArguments(file, format, job.output);
        appendJob(std::move(job));
    }
    startQueue();
}

void ConvertModel::trim(const QString& source, bool lossless, double start, double end)
{
    const auto mode = lossless ? SplitPlan::Mode::Lossless : SplitPlan::Mode::Precise;
    Job job;
    job.source = source;
    job.output = uniqueOutputURL(besideSource(source, QStringLiteral("trimmed"), SplitPlan::outputExtension(source, mode)));
    job.label = QStringLiteral("Trim ") + spanText(start, end) + SplitPlan::labelSuffix(mode);
    job.arguments = SplitPlan::spanArguments(source, start, end, mode, job.output);
    job.sourceDuration = end - start;
    job.spanStart = start;
    appendJob(std::move(job));
    startQueue();
}

void ConvertModel::split(const QString& source, const QList<double>& points, bool lossless, double duration)
{
    QList<double> bounds = points;
    std::sort(bounds.begin(), bounds.end());
    bounds.prepend(0.0);
    bounds.append(duration);
    enqueueSpans(source, bounds, lossless, false);
}

void ConvertModel::enqueueSpans(const QString& source, const QList<double>& bounds, bool lossless, bool openEnd)
{
    const auto mode = lossless ? SplitPlan::Mode::Lossless : SplitPlan::Mode::Precise;
    for (qsizetype k = 1; k < bounds.size(); ++k) {
        const double start = bounds.at(k - 1);
        const bool toTheEnd = openEnd && k == bounds.size() - 1;
        const double end = bounds.at(k);
        if (!toTheEnd && !(end > start))
            continue; // its number is not reused: later parts keep their positions
        const QString number = QString::number(k);
        Job job;
        job.source = source;
        job.output = uniqueOutputURL(
            besideSource(source, QStringLiteral("part ") + number, SplitPlan::outputExtension(source, mode)));
        job.label = QStringLiteral("Part ") + number + QStringLiteral(" · ") +
                    (toTheEnd ? QStringLiteral("from ") + formatDuration(start) : spanText(start, end)) +
                    SplitPlan::labelSuffix(mode);
        job.arguments = SplitPlan::spanArguments(source, start, toTheEnd ? std::optional<double>() : end, mode, job.output);
        job.sourceDuration = toTheEnd ? 0 : end - start;
        job.outputStart = toTheEnd ? start : 0;
        job.spanStart = toTheEnd ? 0 : start;
        appendJob(std::move(job));
    }
    startQueue();
}

} // namespace varnel
