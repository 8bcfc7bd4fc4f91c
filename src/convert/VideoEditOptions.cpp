/*
 * Maps the export choices to the words, filters and angles used for them. The switches have no
 * default label, so a compiler can warn about an enumerator left out; the return after each one
 * serves values outside the enum.
 */
#include "convert/VideoEditOptions.h"

namespace varnel {

QString rawValue(EditContainer container)
{
    switch (container) {
    case EditContainer::Mp4: return QStringLiteral("mp4");
    case EditContainer::Mov: return QStringLiteral("mov");
    case EditContainer::Mkv: return QStringLiteral("mkv");
    }
    return {};
}

namespace EditRotations {

QString filter(EditRotation rotation)
{
    switch (rotation) {
    case EditRotation::Left: return QStringLiteral("transpose=cclock");
    case EditRotation::Right: return QStringLiteral("transpose=clock");
    // Mirroring both axes is a half turn and keeps the frame size, while a transpose swaps the
    // sides: 1920x1080 becomes 1080x1920.
    case EditRotation::UpsideDown: return QStringLiteral("hflip,vflip");
    }
    return {};
}

QString labelWords(EditRotation rotation)
{
    switch (rotation) {
    case EditRotation::Left: return QStringLiteral("Turn left");
    case EditRotation::Right: return QStringLiteral("Turn right");
    case EditRotation::UpsideDown: return QStringLiteral("Upside down");
    }
    return {};
}

int degrees(EditRotation rotation)
{
    switch (rotation) {
    case EditRotation::Left: return 90;
    case EditRotation::Right: return -90;
    case EditRotation::UpsideDown: return 180;
    }
    return 0;
}

} // namespace EditRotations
} // namespace varnel
