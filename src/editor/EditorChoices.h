#pragma once

#include "convert/AudioConvertFormat.h"
#include "convert/VideoEditOptions.h"
#include "editor/EditorMode.h"
#include "editor/EditorMusicTrack.h"
#include "mediaedit/EditOptions.h"
#include "mediaedit/Soundtrack.h"

#include <QString>

#include <optional>
#include <set>

namespace varnel {

// The options of every editor mode held in one value. A new editor starts from these
// defaults; nothing is saved. Main thread, like the model that holds it.
struct EditorChoices {
    AudioConvertFormat audioFormat = AudioConvertFormat::Mp3_320;
    EditCodec codec = EditCodec::H264;
    EditContainer container = EditContainer::Mp4;
    EditResolution resolution = EditResolution::Original;     // Video exports
    EditResolution joinResolution = EditResolution::Original; // Join exports, kept apart
    EditQuality quality = EditQuality::Match;
    EditFrame frame = EditFrame::Auto;
    EditFrameMode frameMode = EditFrameMode::Space;
    CropShape shape = CropShape::Original;
    bool addSpace = false; // Crop: reach the shape by adding space instead of cutting
    EditorTurn turn = EditorTurn::None;
    Soundtrack::Mode musicMode = Soundtrack::Mode::Original;
    std::optional<EditorMusicTrack> music;
    // The soundtrack's single-precision default widened, so it round-trips to the same float.
    double musicLevel = static_cast<double>(Soundtrack::defaultMusicVolume);
    bool lossless = true; // Trim and Split: stream copy, else re-encode

    bool operator==(const EditorChoices&) const = default;

    // The options of a video edit (join false) or an edit join (join true). `mutedClips` are
    // positions in the editor's list. A built-in track missing from the installation gives no
    // music file.
    VideoEditOptions videoEditOptions(const std::set<int>& mutedClips, bool join) const;
    // Whether a join of video files must be re-encoded rather than concatenated.
    bool joinNeedsReencode(const std::set<int>& mutedClips) const;
    // Why these choices can't run in `mode`, or nothing.
    std::optional<QString> problem(EditorMode mode) const;
};

} // namespace varnel
