/*
 * Maps one editor run to at most one call on the conversion queue, picked by the mode. Join mode
 * first turns the muted paths into list positions, because both the re-encode test and the edit
 * options work with positions.
 */
#include "editor/EditorChoices.h"

#include "editor/EditorConvertQueue.h"
#include "library/AudioDecodeTier.h"

#include <algorithm>

namespace varnel {

namespace {

std::optional<EditRotation> rotation(EditorTurn turn)
{
    switch (turn) {
    case EditorTurn::None:
        return std::nullopt;
    case EditorTurn::Right:
        return EditRotation::Right;
    case EditorTurn::UpsideDown:
        return EditRotation::UpsideDown;
    case EditorTurn::Left:
        return EditRotation::Left;
    }
    return std::nullopt;
}

} // namespace

void EditorChoices::startExport(EditorMode mode, const QStringList& files, const std::optional<QString>& selected,
                                const EditorChoices& choices, const std::optional<std::pair<double, double>>& trim,
                                const QList<double>& cuts, const QSet<QString>& mutedClips, EditorConvertQueue& queue)
{
    switch (mode) {
    case EditorMode::Audio:
        queue.convertAudio(files, choices.audioFormat);
        return;
    case EditorMode::Video:
        // Mutes belong to Join, so the set is empty here, and false picks the Video size over the
        // Join size.
        queue.exportEdit(files, choices.videoEditOptions({}, false));
        return;
    case EditorMode::Trim:
        if (selected && trim)
            queue.trim(*selected, choices.lossless, trim->first, trim->second);
        return;
    case EditorMode::Split:
        // The queue's last argument asks for an exact split, the opposite of lossless, hence the
        // negation.
        if (selected && !cuts.isEmpty())
            queue.splitClip(*selected, cuts, !choices.lossless);
        return;
    case EditorMode::Crop:
        // A turn with no new shape goes to rotate(). The test rules out None, so rotation() holds
        // a value when it is dereferenced.
        if (choices.shape == CropShape::Original && choices.turn != EditorTurn::None)
            queue.rotate(files, *rotation(choices.turn));
        else
            queue.crop(files, choices.shape, choices.addSpace, rotation(choices.turn));
        return;
    case EditorMode::Join: {
        std::set<int> muted;
        // With files a, b, c and b muted, the set becomes {1}. Muted paths that are not among the
        // files drop out.
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (mutedClips.contains(files[i]))
                muted.insert(static_cast<int>(i));
        }
        const bool video = std::any_of(files.begin(), files.end(),
                                       [](const QString& file) { return decode_tier::isVideoFile(file); });
        if (video && choices.joinNeedsReencode(muted))
            queue.joinClips(files, choices.videoEditOptions(muted, true));
        else
            queue.join(files, video);
        return;
    }
    }
}

} // namespace varnel
