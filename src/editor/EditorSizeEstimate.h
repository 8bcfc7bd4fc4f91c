#pragma once

#include "convert/EditSource.h"
#include "editor/EditorChoices.h"
#include "editor/EditorClipInfo.h"
#include "editor/EditorMode.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

namespace varnel {

// The size a run will write, shown under the options panel's action ("≈ 17 MB · 2 files") and
// beside each split part. Pure: the model gathers what it knows of the files and asks.
namespace EditorSizeEstimate {

// One file the run acts on: its clip information and ffprobe reading, where they have arrived.
struct Clip {
    QString path;
    std::optional<EditorClipInfo> info;
    std::optional<EditSource> source;
};

struct Input {
    EditorMode mode = EditorMode::Video;
    EditorChoices choices;
    // The files considered: every listed file in Join mode, the run's targets otherwise.
    QList<Clip> clips;
    // The current file, read by the Trim and Split estimates.
    Clip current;
    std::optional<std::pair<double, double>> trim; // seconds, low and high
    std::set<int> mutedClips;                      // positions in the list, for a join
};

// Bytes per second of input for each audio format (the format's output rate).
std::int64_t audioBytesPerSecond(AudioConvertFormat format);
// Estimated bytes of `seconds` of the current file: its share of the file's bytes when
// lossless, else a re-encode at the chosen quality and codec with 128 kbit/s of sound.
std::int64_t partSize(const EditorChoices& choices, const Clip& current, double seconds);
// Estimated bytes of the whole run; 0 while something it needs is not known. A join without a
// video file is a plain concatenation whatever the choices, so it counts the files' bytes.
std::int64_t bytes(const Input& input);
// The estimate line: "≈ —" below one byte, else the size text, then " · n file(s)" outside
// Trim and Split.
QString text(const Input& input);

} // namespace EditorSizeEstimate
} // namespace varnel
