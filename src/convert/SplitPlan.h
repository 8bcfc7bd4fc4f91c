#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// The pure side of trims and splits: which points make parts, the part files' names, the
// key-frame snap, and the argument lists of one span. Any thread.
namespace SplitPlan {

struct Part {
    double start = 0; // seconds from the file's start
    double end = 0;
    bool operator==(const Part&) const = default;
};

// The parts between 0, the points that are finite, at least 0.1 s from both ends and 0.1 s
// after the previous kept point, and the duration. No parts for a duration of 0 or less.
QList<Part> parts(QList<double> points, double duration);
// "<stem> part <k>.<ext>" beside the source for k = 1 … max(count, 1); never checked on disk.
QStringList partURL(const QString& source, int count, const QString& extension);
// The eligible candidate (low ≤ c ≤ high) nearest the target; the first one met on a tie.
std::optional<double> snapTime(const QList<double>& candidates, double target, double low, double high);

// How a span is cut: by stream copy at key frames, or re-encoded to the frame.
enum class Mode { Lossless, Precise };

// " (lossless)" or " (precise)".
QString labelSuffix(Mode mode);
// The extension a cut of `source` is written with: its own when lossless; when precise, the
// source's own for an mp4, m4v, mov or mkv video, "mp4" for other videos, "m4a" for anything
// else (the re-encoded codecs must fit the container).
QString outputExtension(const QString& source, Mode mode);
// "-y", "-nostdin", "-ss", start, "-to", end, "-i", source, the mode's codecs, output (no
// "-to" without an end: the span runs to the end of the file). A precise cut of a file that is
// not a video drops pictures ("-vn") before the codecs.
QStringList spanArguments(const QString& source, double start, std::optional<double> end, Mode mode,
                          const QString& output);

} // namespace SplitPlan
} // namespace varnel
