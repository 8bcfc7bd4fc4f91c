#pragma once

#include "convert/AudioConvertFormat.h"
#include "convert/VideoEditOptions.h"
#include "editor/EditorMode.h"
#include "mediaedit/EditOptions.h"
#include "mediaedit/Soundtrack.h"

#include <QList>
#include <QString>

namespace varnel {

// The option lists of the panel's chip rows and pickers, in display order, and the text each
// option shows. The panel's own words: a crop shape reads "9:16" here, a turn "180°".
namespace EditorOptionLabels {

QList<AudioConvertFormat> audioFormats();
QList<EditResolution> sizes();
QList<EditQuality> qualities();
QList<EditCodec> codecs();
QList<EditContainer> containers();
QList<EditFrame> frames();
QList<EditFrameMode> frameModes();
QList<Soundtrack::Mode> musicModes();
// Original, 9:16, 16:9, 1:1, 4:5, 4:3.
QList<CropShape> shapes();
QList<EditorTurn> turns();
// The join's size picker: Original, 1080p and 720p.
QList<EditResolution> joinSizeChoices();

QString audioFormat(AudioConvertFormat format);
QString size(EditResolution resolution);
QString joinSize(EditResolution resolution); // Original reads "Original — the clips' own size"
QString quality(EditQuality quality);
QString codec(EditCodec codec);
QString container(EditContainer container); // "MP4", "MOV", "MKV"
QString frame(EditFrame frame);
QString frameMode(EditFrameMode mode);
QString musicMode(Soundtrack::Mode mode);
QString shape(CropShape shape);
QString addSpace(bool addSpace); // "Cut", "Add space"
QString turn(EditorTurn turn);

} // namespace EditorOptionLabels
} // namespace varnel
