/*
 * Works out the picture geometry of edits and joins: crops, padding, frames with black space, and
 * the scales that place a clip in them. For a list of clips, invalid sizes are dropped, each
 * remaining clip proposes a frame, and middleByArea picks one for all. Fill frames are capped to
 * the resolution before that pick, space frames after it. outputFrame chooses between these routes
 * and falls back to a standard frame when they give nothing.
 */
#include "mediaedit/EditRules.h"

#include <algorithm>
#include <cmath>

namespace varnel::EditRules {

namespace {

// Rounding to even sides (halves away from zero, as std::round does).
double roundEven(double x)
{
    // 3413.3 becomes 3414, and the lower bound of 2 keeps later divisions by a side away from
    // zero.
    return std::max(2.0, 2.0 * std::round(x / 2.0));
}

double floorEven(double x)
{
    // 607 becomes 606; anything under 2 becomes 0, so callers that need a real side add their own
    // minimum.
    return 2.0 * std::trunc(x / 2.0);
}

double ceilEven(double x)
{
    return 2.0 * std::ceil(x / 2.0);
}

// The scale that brings a picture within the resolution's caps (>= 1 when it already fits).
double capScale(EditResolution resolution, const PictureSize& size)
{
    const PictureSize limit = caps(resolution);
    // Comparing long with long and short with short lets one cap serve both orientations: 1080 ×
    // 1920 fits P1080 just as 1920 × 1080 does.
    const double longSide = std::max(size.width, size.height);
    const double shortSide = std::min(size.width, size.height);
    return std::min(limit.width / longSide, limit.height / std::max(shortSide, 1.0));
}

QList<PictureSize> validSizes(const QList<PictureSize>& sizes)
{
    QList<PictureSize> valid;
    for (const PictureSize& size : sizes) {
        if (size.isValid())
            valid.append(size);
    }
    return valid;
}

// The element a list of candidate frames settles on: sorted by area, largest first (equal
// areas keep clip order), the one at floor(n ÷ 2).
PictureSize middleByArea(QList<PictureSize> frames)
{
    // The sort must be stable, or clips of equal area but different shape could swap places and
    // change the chosen frame.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const PictureSize& a, const PictureSize& b) { return a.area() > b.area(); });
    // The list must not be empty. Of three frames this takes the second largest, of two the
    // smaller.
    return frames.at(frames.size() / 2);
}

bool isPortrait(const PictureSize& size)
{
    return size.height > size.width;
}

bool isLandscape(const PictureSize& size)
{
    return size.width > size.height;
}

} // namespace

double SpaceLayout::clipScale(EditFrame frame, const PictureSize& clip) const
{
    if (!clip.isValid())
        return cap;
    // Landscape fits the clip by width alone, so a taller clip runs past the frame's top and
    // bottom. The other branch fits by height and lets a wider clip lose its sides.
    if (frame == EditFrame::Landscape)
        return cap * std::min(1.0, pre.width / clip.width);
    return cap * std::min(1.0, pre.height / clip.height);
}

PictureSize capSize(EditResolution resolution, const PictureSize& size)
{
    const double scale = capScale(resolution, size);
    // Written as a negation so that a not-a-number scale also leaves the size as it is.
    if (!(scale < 1))
        return size;
    // Rounds down so that the caps are not exceeded: 1920 × 1080 at P480 scales to a width of
    // 853.3, which becomes 852.
    return {std::max(2.0, floorEven(std::floor(size.width * scale))),
            std::max(2.0, floorEven(std::floor(size.height * scale)))};
}

PictureRect cropRect(const PictureSize& size, double aspect, double anchor)
{
    // 0 keeps the left or top edge, 0.5 the middle, 1 the right or bottom. Negative and
    // not-a-number anchors count as 0.
    const double t = anchor > 0 ? std::min(anchor, 1.0) : 0.0;
    double cropWidth = size.width;
    double cropHeight = size.height;
    if (size.width / size.height > aspect)
        cropWidth = std::floor(aspect * size.height);
    else
        cropHeight = std::floor(size.width / aspect);
    // Evened before the offsets are taken, since these depend on the final size: 1920 × 1080 cut
    // to 9:16 at 0.5 goes from 607 to 606 wide and starts at x = 657.
    cropWidth = floorEven(cropWidth);
    cropHeight = floorEven(cropHeight);
    return {std::floor((size.width - cropWidth) * t), std::floor((size.height - cropHeight) * t), cropWidth,
            cropHeight};
}

PictureSize fillSize(EditResolution resolution, const PictureSize& size, double aspect)
{
    PictureSize cut;
    // A near match is kept whole instead of losing a thin strip: 1366 × 768 stays as it is for
    // 16:9, where cropRect would cut it to 1364 wide.
    if (size.height > 0 && std::abs(size.width / size.height - aspect) < 0.01) {
        cut = {floorEven(size.width), floorEven(size.height)};
    } else {
        const PictureRect rect = cropRect(size, aspect, 0.5);
        cut = {rect.width, rect.height};
    }
    // The cap is measured on the cut, not the source, so a picture too large for the caps may need
    // no scaling once cropped.
    const double scale = capScale(resolution, cut);
    if (!(scale < 1))
        return cut;
    return {floorEven(std::floor(cut.width * scale)), floorEven(std::floor(cut.height * scale))};
}

std::optional<PictureSize> fillFrame(const QList<PictureSize>& sizes, EditResolution resolution, double aspect)
{
    QList<PictureSize> frames;
    for (const PictureSize& size : validSizes(sizes))
        frames.append(fillSize(resolution, size, aspect));
    if (frames.isEmpty())
        return std::nullopt;
    return middleByArea(frames);
}

// Builds the frame from the side that must stay uncut: 1080 × 1920 in landscape keeps its height
// and gets 3414 × 1920.
PictureSize spaceFrame(EditFrame frame, const PictureSize& size)
{
    if (frame == EditFrame::Landscape)
        return {roundEven(size.height * 16.0 / 9.0), roundEven(size.height)};
    return {roundEven(size.width), roundEven(size.width * 16.0 / 9.0)};
}

std::optional<SpaceLayout> spaceLayout(const QList<PictureSize>& sizes, EditFrame frame, EditResolution resolution)
{
    if (frame == EditFrame::Auto)
        return std::nullopt;
    QList<PictureSize> frames;
    for (const PictureSize& size : validSizes(sizes))
        frames.append(spaceFrame(frame, size));
    if (frames.isEmpty())
        return std::nullopt;
    SpaceLayout layout;
    layout.pre = middleByArea(frames);
    const PictureSize limit = caps(resolution);
    const double scale = std::min(limit.width / std::max(layout.pre.width, layout.pre.height),
                                  limit.height / std::min(layout.pre.width, layout.pre.height));
    if (scale < 1) {
        // Rounds to nearest because flooring would miss the usual frame: 3414 × 1920 at P1080
        // scales to about 1920 × 1079.8 and should land on 1920 × 1080.
        layout.render = {roundEven(layout.pre.width * scale), roundEven(layout.pre.height * scale)};
        layout.cap = scale;
    } else {
        layout.render = layout.pre;
        layout.cap = 1;
    }
    return layout;
}

PictureSize placedSize(const PictureSize& clip, const PictureSize& frame, double scale)
{
    // Whatever passes the frame's edge is cut off here. Sides are whole pixels but may be odd.
    return {std::round(std::min(frame.width, scale * clip.width)),
            std::round(std::min(frame.height, scale * clip.height))};
}

std::optional<PictureSize> ownFrame(const QList<PictureSize>& sizes, bool portrait, EditResolution resolution)
{
    std::optional<PictureSize> largest;
    for (const PictureSize& size : validSizes(sizes)) {
        // Square clips match neither orientation and are passed over.
        if (portrait ? !isPortrait(size) : !isLandscape(size))
            continue;
        // Strictly greater, so the earliest of equally large clips wins.
        if (!largest || size.area() > largest->area())
            largest = size;
    }
    if (!largest)
        return std::nullopt;
    const PictureSize capped = capSize(resolution, *largest);
    // capSize returns a fitting size untouched, possibly odd or fractional, so the sides are
    // evened again here.
    return PictureSize{std::max(2.0, floorEven(std::floor(capped.width))),
                       std::max(2.0, floorEven(std::floor(capped.height)))};
}

PictureSize outputFrame(const QList<PictureSize>& sizes, EditResolution resolution, EditFrame frame,
                        std::optional<EditFrameMode> mode, bool ownSize)
{
    const PictureSize standard = standardFrame(resolution);
    const PictureSize standardLandscape = standard;
    const PictureSize standardPortrait{standard.height, standard.width};

    if (frame != EditFrame::Auto) {
        if (mode == EditFrameMode::Fill) {
            if (auto filled = fillFrame(sizes, resolution, *frameAspect(frame)))
                return *filled;
        } else if (mode == EditFrameMode::Space) {
            if (auto layout = spaceLayout(sizes, frame, resolution))
                return layout->render;
        }
        // Reached when no mode is given or the list holds no valid size.
        return frame == EditFrame::Portrait ? standardPortrait : standardLandscape;
    }

    qsizetype portraits = 0;
    qsizetype landscapes = 0;
    for (const PictureSize& size : sizes) {
        portraits += isPortrait(size) ? 1 : 0;
        landscapes += isLandscape(size) ? 1 : 0;
    }
    // An empty list also ends here, which is why first() below has an element to read.
    if (portraits == 0 && landscapes == 0)
        return {standard.height, standard.height};
    // On a tie the first clip decides, and a square first clip counts as landscape.
    const bool portrait = landscapes < portraits || (landscapes == portraits && isPortrait(sizes.first()));
    if (ownSize) {
        if (auto own = ownFrame(sizes, portrait, resolution))
            return *own;
    }
    return portrait ? standardPortrait : standardLandscape;
}

std::optional<PictureSize> clipSize(const PictureSize& size, bool passThrough, EditResolution resolution,
                                    EditFrame frame, EditFrameMode mode)
{
    if (passThrough || !size.isValid())
        return std::nullopt;
    if (frame == EditFrame::Auto)
        return capSize(resolution, size);
    if (mode == EditFrameMode::Space) {
        // With a valid size and a frame other than Auto this gives a layout, so the fill below
        // serves the Fill mode.
        if (auto layout = spaceLayout({size}, frame, resolution))
            return layout->render;
    }
    return fillSize(resolution, size, *frameAspect(frame));
}

PictureSize padSize(const PictureSize& size, double aspect)
{
    // Without this tolerance 1366 × 768 padded to 16:9 would grow to 770 high for a difference
    // nobody sees.
    if (size.height > 0 && std::abs(size.width / size.height - aspect) < 0.01)
        return {ceilEven(size.width), ceilEven(size.height)};
    if (size.width / size.height > aspect)
        return {ceilEven(size.width), ceilEven(size.width / aspect)};
    // Only one side grows beyond evening: 1080 × 1920 padded to 16:9 becomes 3414 × 1920.
    return {ceilEven(aspect * size.height), ceilEven(size.height)};
}

double fillScale(bool noEnlarge, const PictureSize& clip, const PictureSize& frame)
{
    // The larger ratio covers the frame on both axes and the overflow is cut: 1280 × 720 into 1920
    // × 1080 gives 1.5, or 1 with noEnlarge.
    const double scale = clip.isValid() ? std::max(frame.width / clip.width, frame.height / clip.height) : 1.0;
    return noEnlarge ? std::min(scale, 1.0) : scale;
}

double fillScale(const PictureSize& clip, const PictureSize& frame)
{
    return fillScale(false, clip, frame);
}

} // namespace varnel::EditRules
