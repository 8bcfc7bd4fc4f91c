/*
 * Translates the edit options into stored ids, display labels, file name words and the numbers the
 * rules calculate with. The ids from rawValue are what optionFromRawValue compares against to get
 * a case back, so they must stay unchanged and be distinct within one enum. Labels are free to
 * change, as nothing here reads them back. A new case needs an entry in each function that takes
 * its enum.
 */
#include "mediaedit/EditOptions.h"

namespace varnel {

QString rawValue(EditFrame value)
{
    switch (value) {
    case EditFrame::Auto: return QStringLiteral("auto");
    case EditFrame::Portrait: return QStringLiteral("portrait");
    case EditFrame::Landscape: return QStringLiteral("landscape");
    }
    // Reached just for a value outside the named cases; the empty id then stands for no option.
    return {};
}

QString rawValue(EditFrameMode value)
{
    // Whatever is not Space reads as fill, so a third mode would silently share that id and be
    // read back as Fill.
    return value == EditFrameMode::Space ? QStringLiteral("space") : QStringLiteral("fill");
}

QString rawValue(EditJoinSize value)
{
    return value == EditJoinSize::Standard ? QStringLiteral("standard") : QStringLiteral("own");
}

// The ids put the letter first, as in p1080, while the labels end with it, as in 1080p. The two
// are not interchangeable.
QString rawValue(EditResolution value)
{
    switch (value) {
    case EditResolution::Original: return QStringLiteral("original");
    case EditResolution::P1080: return QStringLiteral("p1080");
    case EditResolution::P720: return QStringLiteral("p720");
    case EditResolution::P480: return QStringLiteral("p480");
    }
    return {};
}

QString rawValue(EditQuality value)
{
    switch (value) {
    case EditQuality::Match: return QStringLiteral("match");
    case EditQuality::Small: return QStringLiteral("small");
    case EditQuality::High: return QStringLiteral("high");
    }
    return {};
}

QString rawValue(EditCodec value)
{
    return value == EditCodec::H264 ? QStringLiteral("h264") : QStringLiteral("hevc");
}

// "original" is also a resolution id, so an id means something only together with its enum.
QString rawValue(CropShape value)
{
    switch (value) {
    case CropShape::Phone: return QStringLiteral("phone");
    case CropShape::Social: return QStringLiteral("social");
    case CropShape::Square: return QStringLiteral("square");
    case CropShape::Classic: return QStringLiteral("classic");
    case CropShape::Wide: return QStringLiteral("wide");
    case CropShape::Original: return QStringLiteral("original");
    }
    return {};
}

QString label(EditFrame value)
{
    switch (value) {
    case EditFrame::Auto: return QStringLiteral("Auto");
    case EditFrame::Portrait: return QStringLiteral("Portrait");
    case EditFrame::Landscape: return QStringLiteral("Landscape");
    }
    return {};
}

QString label(EditFrameMode value)
{
    return value == EditFrameMode::Space ? QStringLiteral("Keep size · add space") : QStringLiteral("Fill screen");
}

// keepSizeText puts this label into its sentence about shrinking, so the wording must read well
// there too.
QString label(EditResolution value)
{
    switch (value) {
    case EditResolution::Original: return QStringLiteral("Original");
    case EditResolution::P1080: return QStringLiteral("1080p");
    case EditResolution::P720: return QStringLiteral("720p");
    case EditResolution::P480: return QStringLiteral("480p");
    }
    return {};
}

QString label(EditQuality value)
{
    switch (value) {
    case EditQuality::Match: return QStringLiteral("Same as source");
    case EditQuality::Small: return QStringLiteral("Smaller file");
    case EditQuality::High: return QStringLiteral("Higher quality");
    }
    return {};
}

QString label(EditCodec value)
{
    return value == EditCodec::H264 ? QStringLiteral("H.264") : QStringLiteral("HEVC");
}

// Some labels are names and some are ratios; cropDetail supplies the other half, so Phone pairs
// with 9:16 and 4:5 with Portrait.
QString label(CropShape value)
{
    switch (value) {
    case CropShape::Phone: return QStringLiteral("Phone");
    case CropShape::Social: return QStringLiteral("4:5");
    case CropShape::Square: return QStringLiteral("Square");
    case CropShape::Classic: return QStringLiteral("4:3");
    case CropShape::Wide: return QStringLiteral("16:9");
    case CropShape::Original: return QStringLiteral("Original");
    }
    return {};
}

// videoBitrate multiplies the source rate by this before codec and limits: 4,000,000 becomes
// 2,000,000 for Small and 8,000,000 for High.
double qualityFactor(EditQuality quality)
{
    switch (quality) {
    case EditQuality::Match: return 1.0;
    case EditQuality::Small: return 0.5;
    case EditQuality::High: return 2.0;
    }
    // An unknown value leaves the rate unscaled.
    return 1.0;
}

// Must change together with label, or a shape could show the same word twice or lose its ratio.
QString cropDetail(CropShape shape)
{
    switch (shape) {
    case CropShape::Phone: return QStringLiteral("9:16");
    case CropShape::Social: return QStringLiteral("Portrait");
    case CropShape::Square: return QStringLiteral("1:1");
    case CropShape::Classic: return QStringLiteral("Classic");
    case CropShape::Wide: return QStringLiteral("Wide");
    case CropShape::Original: return QStringLiteral("No crop");
    }
    return {};
}

double cropAspect(CropShape shape, double sourceAspect)
{
    switch (shape) {
    // The operands are doubles on purpose; whole numbers would divide to 0 here and to 1 for 4:3.
    case CropShape::Phone: return 9.0 / 16.0;
    // This is 4:5 as width over height; shapes taller than wide lie below 1.
    case CropShape::Social: return 0.8;
    case CropShape::Square: return 1.0;
    case CropShape::Classic: return 4.0 / 3.0;
    case CropShape::Wide: return 16.0 / 9.0;
    case CropShape::Original: return sourceAspect;
    }
    // An unknown shape behaves like Original and keeps the source's aspect.
    return sourceAspect;
}

// Ratios are written with an x because a colon is not allowed in Windows file names. The tags
// differ from the ids: Classic is stored as classic but tagged 4x3.
QString cropFileTag(CropShape shape)
{
    switch (shape) {
    // This word belongs to the 9:16 shape, although cropDetail says Portrait for the 4:5 one.
    case CropShape::Phone: return QStringLiteral("portrait");
    case CropShape::Social: return QStringLiteral("4x5");
    case CropShape::Square: return QStringLiteral("square");
    case CropShape::Classic: return QStringLiteral("4x3");
    case CropShape::Wide: return QStringLiteral("16x9");
    case CropShape::Original: return QStringLiteral("original");
    }
    return {};
}

} // namespace varnel
