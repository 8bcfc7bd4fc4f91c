#pragma once

#include "convert/EditSource.h"
#include "convert/VideoEditOptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace varnel {

// The pure builders of the editor's exports: filter chains for the frame rules, the codec,
// music and soundtrack pieces, and whole ffmpeg argument lists (output path last). Sizes go
// into filters as whole numbers "W:H"; times, volumes and rates as "%.3f". Any thread.
namespace EditPlan {

struct SoundtrackPlan {
    QStringList graph;               // filter-graph statements
    std::optional<QString> audioMap; // the label to map as the output's sound
    std::optional<QString> musicPath;
    bool mapsAllAudio = false; // map every audio stream of input 0 when there is no audioMap
    bool operator==(const SoundtrackPlan&) const = default;
};

struct ClipFrame {
    QStringList steps;
    PictureSize size;
    bool operator==(const ClipFrame&) const = default;
};

// ffmpeg's time text, rounded to the millisecond ("HH:MM:SS.mmm").
QString timestamp(double seconds);
QString widthHeight(double width, double height);
QStringList fillChain(const PictureSize& source, const PictureSize& frame);
QStringList keepSizeChain(const PictureSize& source, const PictureSize& frame, double scale);
QStringList cropChain(const PictureRect& rect, const PictureSize& output);
std::optional<ClipFrame> clipFrameChain(EditResolution resolution, EditFrame frame, EditFrameMode mode,
                                        const PictureSize& source);
// libx264 or libx265 at the bitrate, yuv420p; HEVC outside mkv is tagged "hvc1".
QStringList videoCodecArguments(EditCodec codec, std::int64_t bitrate, EditContainer container);
QString musicChain(int input, float volume, double duration);
SoundtrackPlan soundtrackGraph(const Soundtrack& soundtrack, const QStringList& sourceAudio, int musicInput,
                               double duration);
QStringList singleClipArguments(const EditSource& source, const VideoEditOptions& options, const QString& output);

// Whether this ffmpeg takes "-display_rotation" (7 and later; a version that doesn't start
// with a digit is a git build and counts as new), from its "-version" line.
bool takesDisplayRotation(const QString& versionLine);
// The turn written into the container without re-encoding: "-display_rotation:v:0" before
// the input, or for older ffmpeg the "rotate" metadata after "-c copy". Nothing for mkv or a
// source without picture.
std::optional<QStringList> losslessRotateArguments(const EditSource& source, EditRotation rotation,
                                                   EditContainer container, const QString& output,
                                                   bool displayRotationOption);

// ---- Joins of clips ---------------------------------------------------------------------
PictureSize joinFrame(const QList<EditSource>& sources, const VideoEditOptions& options);
std::int64_t joinBitrate(const QList<EditSource>& sources, const VideoEditOptions& options);
QStringList joinArguments(const QList<EditSource>& sources, const VideoEditOptions& options, const QString& output);
std::int64_t joinSizeEstimate(const QList<EditSource>& sources, const VideoEditOptions& options);

} // namespace EditPlan
} // namespace varnel
