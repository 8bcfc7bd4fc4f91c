#pragma once

#include "mediaedit/EditOptions.h"
#include "mediaedit/Soundtrack.h"

namespace varnel {

// The container a video export writes; its raw value is the output's extension. Only mkv
// changes the argument lists (no "+faststart", no "hvc1" tag, no lossless turn).
enum class EditContainer { Mp4, Mov, Mkv };

QString rawValue(EditContainer container); // "mp4", "mov", "mkv": also the extension

// A turn an export applies: its re-encode filter, label words and display rotation change.
enum class EditRotation { Left, Right, UpsideDown };

namespace EditRotations {
QString filter(EditRotation rotation);     // "transpose=cclock", "transpose=clock", "hflip,vflip"
QString labelWords(EditRotation rotation); // "Turn left", "Turn right", "Upside down"
int degrees(EditRotation rotation);        // +90, -90, 180 (anticlockwise positive)
} // namespace EditRotations

// The editor's output choices for a video export or a join of clips. A plain value.
struct VideoEditOptions {
    EditCodec codec = EditCodec::H264;
    EditContainer container = EditContainer::Mp4;
    EditQuality quality = EditQuality::Match;
    EditResolution resolution = EditResolution::Original;
    EditFrame frame = EditFrame::Auto;
    EditFrameMode frameMode = EditFrameMode::Fill;
    Soundtrack soundtrack;

    bool operator==(const VideoEditOptions&) const = default;
};

} // namespace varnel
