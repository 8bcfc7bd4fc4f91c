#pragma once

#include "convert/AudioConvertFormat.h"
#include "convert/VideoEditOptions.h"
#include "editor/EditorMode.h"
#include "editor/EditorMusicTrack.h"
#include "mediaedit/EditOptions.h"
#include "mediaedit/Soundtrack.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <set>
#include <utility>

namespace varnel {

class EditorConvertQueue;

// The join sizes offered, in this order; the Join card and the scenario runs share the list.
inline constexpr std::array joinSizeChoices{EditResolution::Original, EditResolution::P1080, EditResolution::P720};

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

    // Turns one run into calls on the conversion queue and forgets it (EditorChoicesExport.cpp).
    // `files` are the targets (every listed file in Join mode); `selected` is the file of Trim
    // and Split, which do nothing without it, a trim range or a split point. A join is a video
    // join when any file is a video; an audio join ignores mutes and choices.
    static void startExport(EditorMode mode, const QStringList& files, const std::optional<QString>& selected,
                            const EditorChoices& choices, const std::optional<std::pair<double, double>>& trim,
                            const QList<double>& cuts, const QSet<QString>& mutedClips, EditorConvertQueue& queue);
};

} // namespace varnel
