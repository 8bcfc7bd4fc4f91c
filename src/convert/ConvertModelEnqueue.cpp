/*
 * Queues audio conversions and plain time cuts that are built without probing the source. Each
 * request derives candidate names beside the source, has uniqueOutputURLs turn them into free
 * ones, and builds its jobs inside that callback, where the output paths are first known.
 * Appending there, before the callback returns, also keeps a request's jobs together and in order,
 * because the append scope is set only while the callback runs. Splitting goes through
 * enqueueSpans, which can also handle a source of unknown length.
 */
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
    QStringList candidates;
    for (const QString& file : files)
        candidates.append(besideSource(file, QStringLiteral("converted"), AudioConvertFormats::fileExtension(format)));
    uniqueOutputURLs(candidates, [this, files, format](const QStringList& outputs) {
        // One name comes back for each candidate, in the same order, so files and outputs share an
        // index.
        for (qsizetype i = 0; i < files.size(); ++i) {
            Job job;
            job.source = files.at(i);
            job.output = outputs.at(i);
            job.label = AudioConvertFormats::label(format);
            job.arguments = AudioConvertFormats::ffmpegArguments(job.source, format, job.output);
            appendJob(std::move(job));
        }
        // The jobs may not be listed yet, as appendJob waits for the disk; a pending append marked
        // startWhenListed calls startQueue again once it is listed.
        startQueue();
    });
}

void ConvertModel::trim(const QString& source, bool lossless, double start, double end)
{
    const auto mode = lossless ? SplitPlan::Mode::Lossless : SplitPlan::Mode::Precise;
    uniqueOutputURL(besideSource(source, QStringLiteral("trimmed"), SplitPlan::outputExtension(source, mode)),
                    [this, source, mode, start, end](const QString& output) {
                        Job job;
                        job.source = source;
                        job.output = output;
                        job.label = QStringLiteral("Trim ") + spanText(start, end) + SplitPlan::labelSuffix(mode);
                        job.arguments = SplitPlan::spanArguments(source, start, end, mode, job.output);
                        job.sourceDuration = end - start;
                        job.spanStart = start;
                        appendJob(std::move(job));
                        startQueue();
                    });
}

void ConvertModel::split(const QString& source, const QList<double>& points, bool lossless, double duration)
{
    // The outer bounds are added after the sort: points {20, 10} with a duration of 30 become {0,
    // 10, 20, 30}, which is three spans.
    QList<double> bounds = points;
    std::sort(bounds.begin(), bounds.end());
    bounds.prepend(0.0);
    bounds.append(duration);
    enqueueSpans(source, bounds, lossless, false);
}

// Span k runs from bounds[k-1] to bounds[k]. Bounds {0, 10, 10, 30} give parts 1 and 3, the empty
// span between them being dropped. With openEnd the last bound is only a placeholder, so {0, 30,
// 0} gives 0–30 and then a part from 30 onwards.
void ConvertModel::enqueueSpans(const QString& source, const QList<double>& bounds, bool lossless, bool openEnd)
{
    const auto mode = lossless ? SplitPlan::Mode::Lossless : SplitPlan::Mode::Precise;
    QList<qsizetype> spans;
    QStringList candidates;
    for (qsizetype k = 1; k < bounds.size(); ++k) {
        const bool toTheEnd = openEnd && k == bounds.size() - 1;
        if (!toTheEnd && !(bounds.at(k) > bounds.at(k - 1)))
            continue; // its number is not reused: later parts keep their positions
        spans.append(k);
        candidates.append(besideSource(source, QStringLiteral("part ") + QString::number(k), SplitPlan::outputExtension(source, mode)));
    }
    uniqueOutputURLs(candidates, [this, source, bounds, mode, openEnd, spans](const QStringList& outputs) {
        for (qsizetype i = 0; i < spans.size(); ++i) {
            const qsizetype k = spans.at(i);
            const double start = bounds.at(k - 1);
            const bool toTheEnd = openEnd && k == bounds.size() - 1;
            const double end = bounds.at(k);
            const QString number = QString::number(k);
            Job job;
            job.source = source;
            job.output = outputs.at(i);
            job.label = QStringLiteral("Part ") + number + QStringLiteral(" · ") +
                        (toTheEnd ? QStringLiteral("from ") + formatDuration(start) : spanText(start, end)) +
                        SplitPlan::labelSuffix(mode);
            // An open last part has no end to pass and no known length, so its duration is 0 and
            // its start goes into outputStart instead of spanStart.
            job.arguments = SplitPlan::spanArguments(source, start, toTheEnd ? std::optional<double>() : end, mode, job.output);
            job.sourceDuration = toTheEnd ? 0 : end - start;
            job.outputStart = toTheEnd ? start : 0;
            job.spanStart = toTheEnd ? 0 : start;
            appendJob(std::move(job));
        }
        startQueue();
    });
}

} // namespace varnel
