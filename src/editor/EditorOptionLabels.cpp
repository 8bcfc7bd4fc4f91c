/*
 * Supplies the options offered in the panel and the words shown for them. Many lists are copied
 * from shared arrays and keep their order, while a few are written out here to fix which entries
 * appear and where. Texts likewise come from shared label functions unless the panel uses its own
 * wording. Nothing is stored, so the functions can be called in any order.
 */
#include "editor/EditorOptionLabels.h"

#include "editor/EditorChoices.h"

namespace varnel::EditorOptionLabels {

namespace {

// Works for a container with value_type, begin and end; the caller gets its own copy.
template <typename Array>
auto listOf(const Array& cases)
{
    return QList<typename Array::value_type>(cases.begin(), cases.end());
}

} // namespace

QList<AudioConvertFormat> audioFormats()
{
    return listOf(AudioConvertFormats::kAll);
}

QList<EditResolution> sizes()
{
    return listOf(EditOptionCases<EditResolution>::all);
}

QList<EditQuality> qualities()
{
    return listOf(EditOptionCases<EditQuality>::all);
}

QList<EditCodec> codecs()
{
    return listOf(EditOptionCases<EditCodec>::all);
}

QList<EditContainer> containers()
{
    // Listed by hand, so a new container is not offered until it is added here.
    return {EditContainer::Mp4, EditContainer::Mov, EditContainer::Mkv};
}

QList<EditFrame> frames()
{
    return listOf(EditOptionCases<EditFrame>::all);
}

QList<EditFrameMode> frameModes()
{
    return listOf(EditOptionCases<EditFrameMode>::all);
}

QList<Soundtrack::Mode> musicModes()
{
    return listOf(Soundtrack::allModes);
}

QList<CropShape> shapes()
{
    // The display order is set here and doesn't depend on how the enum is declared.
    return {CropShape::Original, CropShape::Phone, CropShape::Wide, CropShape::Square, CropShape::Social,
            CropShape::Classic};
}

QList<EditorTurn> turns()
{
    return listOf(EditorTurns::kAll);
}

QList<EditResolution> joinSizeChoices()
{
    // The varnel qualifier is needed: without it the name would find this function instead of the
    // shared array.
    return listOf(varnel::joinSizeChoices);
}

QString audioFormat(AudioConvertFormat format)
{
    return AudioConvertFormats::label(format);
}

QString size(EditResolution resolution)
{
    return label(resolution);
}

QString joinSize(EditResolution resolution)
{
    // Only Original has its own wording for a join; other sizes read as they do in size().
    return resolution == EditResolution::Original ? QStringLiteral("Original — the clips' own size") : label(resolution);
}

QString quality(EditQuality quality)
{
    return label(quality);
}

QString codec(EditCodec codec)
{
    return label(codec);
}

QString container(EditContainer container)
{
    // The raw value is raised to capitals for display, so "mp4" reads "MP4".
    return rawValue(container).toUpper();
}

QString frame(EditFrame frame)
{
    return label(frame);
}

QString frameMode(EditFrameMode mode)
{
    return label(mode);
}

QString musicMode(Soundtrack::Mode mode)
{
    return Soundtrack::label(mode);
}

QString shape(CropShape shape)
{
    // There is no default case, which lets compilers warn when a shape is added without a text. A
    // value outside the enum falls through to the empty string.
    switch (shape) {
    case CropShape::Original: return QStringLiteral("Original");
    case CropShape::Phone: return QStringLiteral("9:16");
    case CropShape::Wide: return QStringLiteral("16:9");
    case CropShape::Square: return QStringLiteral("1:1");
    case CropShape::Social: return QStringLiteral("4:5");
    case CropShape::Classic: return QStringLiteral("4:3");
    }
    return {};
}

QString addSpace(bool addSpace)
{
    return addSpace ? QStringLiteral("Add space") : QStringLiteral("Cut");
}

QString turn(EditorTurn turn)
{
    // Built like shape(): each named turn returns its text, and the line after the switch is
    // reached only by a value outside the enum.
    switch (turn) {
    case EditorTurn::None: return QStringLiteral("None");
    case EditorTurn::Right: return QStringLiteral("Right");
    case EditorTurn::UpsideDown: return QStringLiteral("180°");
    case EditorTurn::Left: return QStringLiteral("Left");
    }
    return {};
}

} // namespace varnel::EditorOptionLabels
