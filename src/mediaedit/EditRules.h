#pragma once

#include "mediaedit/EditOptions.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace varnel {

// A picture size in pixels (doubles, as the probes report them). Valid when both sides are
// greater than 0.
struct PictureSize {
    double width = 0;
    double height = 0;

    bool isValid() const;
    double area() const { return width * height; }
    bool operator==(const PictureSize&) const = default;
};

struct PictureRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const PictureRect&) const = default;
};

// The kit's rule set: which frame and size an edit gets, its data rate and size estimate, and
// the sentence that explains a frame choice. Pure functions, any thread; every one is total
// (bad sizes are skipped or give the neutral result). Sizes lists are in clip order.
namespace EditRules {

// ---- Options (EditRules.cpp) ----------------------------------------------------------------
// 9:16 for portrait, 16:9 for landscape, nothing for auto.
std::optional<double> frameAspect(EditFrame frame);
// Long-side cap as width, short-side cap as height; `original` holds the largest double.
PictureSize caps(EditResolution resolution);
// The fixed frame as long × short (1280 × 720 for `original`).
PictureSize standardFrame(EditResolution resolution);

// ---- Frames and sizes (EditFrameRules.cpp) --------------------------------------------------
struct SpaceLayout {
    PictureSize render; // the output frame
    PictureSize pre;    // the frame before the resolution cap
    double cap = 1;     // the scale from pre to render

    // The scale at which a clip is drawn into `render`; never enlarges.
    double clipScale(EditFrame frame, const PictureSize& clip) const;
    bool operator==(const SpaceLayout&) const = default;
};

PictureSize capSize(EditResolution resolution, const PictureSize& size);
PictureRect cropRect(const PictureSize& size, double aspect, double anchor);
PictureSize fillSize(EditResolution resolution, const PictureSize& size, double aspect);
std::optional<PictureSize> fillFrame(const QList<PictureSize>& sizes, EditResolution resolution, double aspect);
PictureSize spaceFrame(EditFrame frame, const PictureSize& size);
std::optional<SpaceLayout> spaceLayout(const QList<PictureSize>& sizes, EditFrame frame, EditResolution resolution);
PictureSize placedSize(const PictureSize& clip, const PictureSize& frame, double scale);
std::optional<PictureSize> ownFrame(const QList<PictureSize>& sizes, bool portrait, EditResolution resolution);
PictureSize outputFrame(const QList<PictureSize>& sizes, EditResolution resolution, EditFrame frame,
                        std::optional<EditFrameMode> mode, bool ownSize);
std::optional<PictureSize> clipSize(const PictureSize& size, bool passThrough, EditResolution resolution,
                                    EditFrame frame, EditFrameMode mode);
PictureSize padSize(const PictureSize& size, double aspect);
double fillScale(bool noEnlarge, const PictureSize& clip, const PictureSize& frame);
double fillScale(const PictureSize& clip, const PictureSize& frame);

// ---- Data rates and size estimates (EditBitrateRules.cpp), bits per second and bytes -------
inline constexpr std::int64_t maxVideoBitrate = 40'000'000;
inline constexpr std::int64_t minVideoBitrate = 64'000;
inline constexpr std::int64_t audioBitrate = 128'000;

// `sourceBitrate` <= 0 means the probe found none.
std::int64_t videoBitrate(EditQuality quality, std::int64_t sourceBitrate, EditCodec codec);
std::int64_t scaledBitrate(std::int64_t bitrate, double factor);
std::int64_t editBitrate(std::int64_t sourceBitrate, EditQuality quality, EditCodec codec, EditResolution resolution,
                         EditFrame frame, EditFrameMode mode, const PictureSize& sourceSize);
double pixelRatio(EditResolution resolution, EditFrame frame, EditFrameMode mode, const PictureSize& sourceSize);
double placedAreaRatio(const PictureSize& clip, const PictureSize& frame, double scale);
std::int64_t flooredBitrate(std::int64_t bitrate, std::int64_t base);
std::int64_t estimatedBytes(std::int64_t videoBitrate, double seconds);
std::int64_t streamBytes(std::int64_t bitrate, double seconds);
// "≈ 1.3 GB", "≈ 61 MB", "≈ 1 KB": decimal units, never the locale's separators.
QString sizeText(std::int64_t bytes);

// ---- The frame explanation (EditFrameText.cpp) ----------------------------------------------
QString frameText(const QList<PictureSize>& sizes, EditResolution resolution, EditFrame frame, EditFrameMode mode);

} // namespace EditRules
} // namespace varnel
