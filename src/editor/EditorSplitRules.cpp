/*
 * Adds, moves, removes and snaps split points in a list the caller owns. Point i ends part i and
 * starts part i + 1, so n points make n + 1 parts. Adding snaps the time first and then tests the
 * result; moving works out the room between the neighbours, snaps inside it and clamps. Both count
 * on the list being ascending when a move or a bounds lookup reads it.
 */
#include "editor/EditorSplitRules.h"

#include "convert/SplitPlan.h"

#include <algorithm>
#include <cmath>

namespace varnel::EditorSplitRules {

namespace {

bool nearAnyCut(const QList<double>& cuts, double time)
{
    // Strictly less, so exactly half a second is enough: with a cut at 10, 10.5 is free and 10.4
    // is not.
    return std::any_of(cuts.begin(), cuts.end(), [time](double cut) { return std::abs(cut - time) < kMinimumPart; });
}

// The nearest of the non-negative key frames to `time`, the earlier one on a tie.
std::optional<double> nearestKeyframe(const QList<double>& keyframes, double time)
{
    std::optional<double> best;
    for (double keyframe : keyframes) {
        if (keyframe < 0)
            continue;
        if (!best || std::abs(keyframe - time) < std::abs(*best - time))
            best = keyframe;
    }
    return best;
}

} // namespace

double snapNewSplit(const SplitClip& clip, const QList<double>& cuts, double time)
{
    if (!clip.lossless)
        return time;
    QList<double> candidates;
    for (double keyframe : clip.keyframes) {
        if (keyframe >= kMinimumPart && keyframe <= clip.length - kMinimumPart && !nearAnyCut(cuts, keyframe))
            candidates << keyframe;
    }
    // For a clip shorter than a second, length minus the minimum falls below the minimum; the max
    // keeps the range from turning inside out. A length of 0.8 gives 0.5, not 0.3.
    const double high = std::max(kMinimumPart, clip.length - kMinimumPart);
    // With no candidate the asked time comes back unchanged and unchecked, so addSplit has to test
    // it.
    return SplitPlan::snapTime(candidates, time, kMinimumPart, high).value_or(time);
}

std::optional<QString> addSplit(const SplitClip& clip, QList<double>& cuts, double time)
{
    const double snapped = snapNewSplit(clip, cuts, time);
    // Written as a negated >= so that NaN, which fails every ordered comparison, is refused too. A
    // 10 second clip accepts 0.5 to 9.5.
    if (clip.length <= 0 || !(snapped >= kMinimumPart) || snapped > clip.length - kMinimumPart)
        return kOutsideNotice;
    if (nearAnyCut(cuts, snapped))
        return kTakenNotice;
    cuts << snapped;
    std::sort(cuts.begin(), cuts.end());
    return std::nullopt;
}

std::optional<double> snapMovedSplit(const SplitClip& clip, double time, double low, double high)
{
    if (!clip.lossless)
        return time;
    if (auto snapped = SplitPlan::snapTime(clip.keyframes, time, low, high))
        return snapped;
    // An empty list means the key frames aren't known yet, which must not be mistaken for none
    // lying in the room.
    if (clip.keyframes.isEmpty())
        return time;
    return std::nullopt;
}

std::optional<double> moveSplit(const SplitClip& clip, QList<double>& cuts, qsizetype index, double time)
{
    if (index < 0 || index >= cuts.size())
        return std::nullopt;
    // With points 2, 5 and 9 in a 12 second clip, the middle one may move from 2.5 to 8.5, the
    // last from 5.5 to 11.5.
    const double low = index == 0 ? kMinimumPart : cuts[index - 1] + kMinimumPart;
    const double high = index + 1 < cuts.size() ? cuts[index + 1] - kMinimumPart : clip.length - kMinimumPart;
    if (high < low)
        return std::nullopt;
    const double wanted = snapMovedSplit(clip, time, low, high).value_or(time);
    // Clamping between the neighbours keeps the list ascending without a sort, and the index stays
    // valid.
    const double stored = std::min(std::max(wanted, low), high);
    cuts[index] = stored;
    return stored;
}

std::optional<double> moveArmedSplit(const SplitClip& clip, QList<double>& cuts, std::optional<int>& armedPart,
                                     double time)
{
    if (!armedPart)
        return std::nullopt;
    const int part = *armedPart;
    // Disarmed before the range check, so the last part is disarmed too and a second pause moves
    // nothing.
    armedPart.reset();
    if (part < 0 || part >= cuts.size())
        return std::nullopt;
    return moveSplit(clip, cuts, part, time);
}

void removeSplit(QList<double>& cuts, qsizetype index)
{
    if (cuts.isEmpty())
        return;
    // The empty check above must come first, as clamp needs low <= high. With two points, index 2
    // (the last part) removes point 1, joining that part to the one before.
    cuts.removeAt(std::clamp<qsizetype>(index, 0, cuts.size() - 1));
}

QList<double> partBounds(double length, const QList<double>& cuts)
{
    // Braces make a list holding one 0; parentheses would make an empty list.
    QList<double> bounds{0};
    bounds << cuts << length;
    return bounds;
}

QList<double> snapCutsToKeyframes(const SplitClip& clip, const QList<double>& cuts)
{
    if (!clip.lossless || clip.keyframes.isEmpty())
        return cuts;
    QList<double> sorted = cuts;
    // Sorted cuts give key frames in ascending order, so comparing with the last kept one is
    // enough.
    std::sort(sorted.begin(), sorted.end());
    QList<double> kept;
    for (double cut : sorted) {
        const double keyframe = nearestKeyframe(clip.keyframes, cut).value_or(cut);
        if (keyframe < kMinimumPart || keyframe > clip.length - kMinimumPart)
            continue;
        // Also drops cuts that land on the same key frame: with key frames 0, 2 and 4 in a 10
        // second clip, cuts 1.8, 2.3 and 3.5 become 2 and 4.
        if (!kept.isEmpty() && keyframe - kept.last() < kMinimumPart)
            continue;
        kept << keyframe;
    }
    return kept;
}

} // namespace varnel::EditorSplitRules
