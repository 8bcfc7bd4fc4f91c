#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace varnel {

// What the split and trim rules know of the current file: its length (0 while unknown), its
// key-frame times ascending (empty while unknown), and whether splits are lossless (cut at key
// frames).
struct SplitClip {
    double length = 0;
    QList<double> keyframes;
    bool lossless = true;
};

// The rules that keep the split points of one file valid: every point at least half a second
// inside the clip and half a second from the next, on a key frame when splitting is lossless;
// the list ascending. Times are seconds. Pure; the editor model holds the lists.
namespace EditorSplitRules {

inline constexpr double kMinimumPart = 0.5;

inline const QString kOutsideNotice = QStringLiteral("Choose a time at least half a second inside the clip.");
inline const QString kTakenNotice = QStringLiteral("There is already a split point there.");

// The time an added point tries: the nearest free key frame inside the clip when lossless.
double snapNewSplit(const SplitClip& clip, const QList<double>& cuts, double time);
// Adds a point at `time` (or its key frame) and keeps `cuts` sorted. Answers the notice that
// explains a refusal, with `cuts` unchanged, or nothing when the point was added.
std::optional<QString> addSplit(const SplitClip& clip, QList<double>& cuts, double time);
// The key frame a moved point goes to within low…high; `time` when lossless is off or no key
// frames are known; nothing when key frames are known but none lies in the room.
std::optional<double> snapMovedSplit(const SplitClip& clip, double time, double low, double high);
// Moves one point within its neighbours' room and answers the stored time; nothing, with
// `cuts` unchanged, for an index outside the list or when the neighbours leave no room.
std::optional<double> moveSplit(const SplitClip& clip, QList<double>& cuts, qsizetype index, double time);
// The pause of an armed part: disarms it and moves the point that ends it to `time`. The last
// part ends at the clip's end, which has no point, so it only disarms.
std::optional<double> moveArmedSplit(const SplitClip& clip, QList<double>& cuts, std::optional<int>& armedPart,
                                     double time);
// Removes the point at min(index, last); nothing for an empty list.
void removeSplit(QList<double>& cuts, qsizetype index);
// 0, the points and the length: part i runs from bound i to bound i + 1.
QList<double> partBounds(double length, const QList<double>& cuts);
// The points moved onto their nearest key frames, dropping those that leave the clip's inner
// range or come closer than half a second to the previous one. Unchanged when lossless is off
// or no key frames are known.
QList<double> snapCutsToKeyframes(const SplitClip& clip, const QList<double>& cuts);

} // namespace EditorSplitRules
} // namespace varnel
