/*
 * Puts the frame choice into a sentence for the user. frameText sends Auto, Space and Fill to
 * their own writers, which call the same rules that compute the frames, so the wording has to
 * follow any change in those rules. Each writer has a general sentence for when no clip has a
 * valid size. Otherwise it names the resulting frame and, for Space and Fill, counts the clips
 * that are cut or enlarged.
 */
#include "mediaedit/EditRules.h"

#include <cmath>

namespace varnel::EditRules {

namespace {

QString frameSizeText(const PictureSize& frame)
{
    // Truncates for display, so a fractional side is shown without decimals.
    return QStringLiteral("%1 × %2").arg(static_cast<qint64>(std::trunc(frame.width)))
        .arg(static_cast<qint64>(std::trunc(frame.height)));
}

// Keeps clip order.
QList<PictureSize> validSizes(const QList<PictureSize>& sizes)
{
    QList<PictureSize> valid;
    for (const PictureSize& size : sizes) {
        if (size.isValid())
            valid.append(size);
    }
    return valid;
}

// An empty list counts as equal; the loop never reaches first() then.
bool allEqual(const QList<PictureSize>& sizes)
{
    for (const PictureSize& size : sizes) {
        if (!(size == sizes.first()))
            return false;
    }
    return true;
}

QString autoText(const QList<PictureSize>& sizes, EditResolution resolution)
{
    const QList<PictureSize> valid = validSizes(sizes);
    const qsizetype n = valid.size();
    if (n == 0)
        return QStringLiteral("Auto: follows most clips' orientation.");
    // Auto ignores the mode, and false for own size makes this the standard frame, whatever the
    // clips measure.
    const PictureSize frame = outputFrame(sizes, resolution, EditFrame::Auto, EditFrameMode::Space, false);
    // Standard frames are never square, so equal sides mean that no clip was portrait or
    // landscape.
    if (frame.width == frame.height) {
        return QStringLiteral("Auto: %1 square, so the result is %2.")
            .arg(n == 1 ? QStringLiteral("the clip is") : QStringLiteral("all clips are"), frameSizeText(frame));
    }
    const bool portrait = frame.height > frame.width;
    const QString word = portrait ? QStringLiteral("portrait") : QStringLiteral("landscape");
    if (n == 1)
        return QStringLiteral("Auto: the clip is %1, so the result is %2.").arg(word, frameSizeText(frame));
    qsizetype k = 0;
    // Counts the clips on the winning side; square ones stay in the total but not in this count.
    for (const PictureSize& size : valid)
        k += (portrait ? size.height > size.width : size.width > size.height) ? 1 : 0;
    // The two numbers fill %1 and %2 first, then the four strings together take %3 to %6, so the
    // order of the calls must match the sentence.
    return QStringLiteral("Auto: %1 of %2 clips %3 %4%5, so the result is %6.")
        .arg(k)
        .arg(n)
        .arg(k == 1 ? QStringLiteral("is") : QStringLiteral("are"), word,
             2 * k == n ? QStringLiteral(" (a tie: the first clip decides)") : QString(), frameSizeText(frame));
}

QString keepSizeText(const QList<PictureSize>& sizes, EditResolution resolution, EditFrame frame)
{
    const bool portrait = frame == EditFrame::Portrait;
    const QString sides = portrait ? QStringLiteral("above and below") : QStringLiteral("at the sides");
    const QString shape = portrait ? QStringLiteral("9:16") : QStringLiteral("16:9");
    const QList<PictureSize> valid = validSizes(sizes);
    // The frame is never Auto here, so an empty layout means that no clip had a valid size.
    const std::optional<SpaceLayout> layout = spaceLayout(valid, frame, resolution);
    if (!layout) {
        return QStringLiteral("Keep size: each clip keeps its size, with black space %1 to make %2. Nothing is enlarged.")
            .arg(sides, shape);
    }
    const PictureSize render = layout->render;
    QString text;
    if (allEqual(valid)) {
        text = QStringLiteral("Keep size: nothing is cut or enlarged — the picture sits in a %1 frame with black space %2.")
                   .arg(frameSizeText(render), sides);
    } else {
        text = QStringLiteral("Keep size: one %1 frame, the size most clips have. Each clip keeps its own size with "
                              "black space around it; nothing is enlarged.")
                   .arg(frameSizeText(render));
    }
    qsizetype losing = 0;
    for (const PictureSize& clip : valid) {
        // Repeats the placement used for drawing. In landscape, clips of 1920 × 1080 twice and
        // 1080 × 1920 once give a 1920 × 1080 frame; the upright clip keeps scale 1 and its 1920
        // height does not fit, so it is counted.
        const double scale = layout->clipScale(frame, clip);
        // One pixel of slack keeps the rounding of the frame to even sides from being reported as
        // a cut.
        if (clip.width * scale > render.width + 1 || clip.height * scale > render.height + 1)
            ++losing;
    }
    // Matches clipScale: a portrait frame can cut just the sides, a landscape frame just the top
    // and bottom.
    const QString kind = portrait ? QStringLiteral("wider") : QStringLiteral("taller");
    const QString edge = portrait ? QStringLiteral("sides") : QStringLiteral("top and bottom");
    if (losing == 1)
        text += QStringLiteral(" 1 %1 clip loses its %2.").arg(kind, edge);
    else if (losing > 1)
        text += QStringLiteral(" %1 %2 clips lose their %3.").arg(losing).arg(kind, edge);
    // A cap below 1 means that spaceLayout had to scale the frame down to the resolution.
    if (layout->cap < 1)
        text += QStringLiteral(" Shrunk to fit %1.").arg(label(resolution));
    return text;
}

QString fillText(const QList<PictureSize>& sizes, EditResolution resolution, EditFrame frame)
{
    // Auto has no aspect to read, so frameText must turn it away before this call.
    const double aspect = *frameAspect(frame);
    const QString shape = frame == EditFrame::Portrait ? QStringLiteral("9:16") : QStringLiteral("16:9");
    const QList<PictureSize> valid = validSizes(sizes);
    const std::optional<PictureSize> filled = fillFrame(valid, resolution, aspect);
    if (!filled) {
        return QStringLiteral("Fill screen: each clip is cut to %1 at its own size, never enlarged. Plays full-screen, "
                              "sharpest, small file.")
            .arg(shape);
    }
    // Rebuilds the candidates that fillFrame chose from, to compare them with its choice.
    // Resolution and aspect must be the same in both calls.
    QList<PictureSize> fills;
    for (const PictureSize& clip : valid)
        fills.append(fillSize(resolution, clip, aspect));
    // Equal cuts all match the chosen frame, so nothing is scaled up and the shorter sentence
    // holds.
    if (allEqual(fills)) {
        return QStringLiteral("Fill screen: %1 cut to %2, nothing enlarged — %3. Plays full-screen, sharpest, small file.")
            .arg(valid.size() == 1 ? QStringLiteral("the clip is") : QStringLiteral("all clips are"), shape,
                 frameSizeText(*filled));
    }
    qsizetype enlarged = 0;
    // A cut smaller than the chosen frame has to grow to fill it: with cuts of 1920 × 1080 twice
    // and 1280 × 720 once, the frame is 1920 × 1080 and one clip is enlarged.
    for (const PictureSize& fill : fills)
        enlarged += fill.area() < filled->area() ? 1 : 0;
    QString text = QStringLiteral("Fill screen: every clip is cut to %1 and fitted to %2, the largest size most clips "
                                  "have (bigger ones are scaled down).")
                       .arg(shape, frameSizeText(*filled));
    if (enlarged == 1)
        text += QStringLiteral(" 1 smaller clip is enlarged.");
    else if (enlarged > 1)
        text += QStringLiteral(" %1 smaller clips are enlarged.").arg(enlarged);
    return text;
}

} // namespace

QString frameText(const QList<PictureSize>& sizes, EditResolution resolution, EditFrame frame, EditFrameMode mode)
{
    // Auto is handled before the mode is looked at, since the other two writers need a real
    // orientation.
    if (frame == EditFrame::Auto)
        return autoText(sizes, resolution);
    if (mode == EditFrameMode::Space)
        return keepSizeText(sizes, resolution, frame);
    return fillText(sizes, resolution, frame);
}

} // namespace varnel::EditRules
