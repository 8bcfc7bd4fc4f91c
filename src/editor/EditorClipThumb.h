#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace varnel::EditorClipThumb {

// The longest side of a frame taken natively; ffmpeg's frames are this wide.
constexpr int kMaxSide = 160;

// Where ffmpeg seeks, in seconds, on its first and second attempt: a minute in, which clips
// shorter than that don't reach, then the start.
QStringList seekValues();
// One ffmpeg run writing a single JPEG frame of `source` to `output`, seeking in the input.
QStringList extractArguments(const QString& seek, const QString& source, const QString& output);
// "varnel-thumb-<UUID>.jpg" in `folder`, a new name at each call.
QString frameFilePath(const QString& folder);

// The frame at a third of the video's length, upright, fit in kMaxSide × kMaxSide; a null
// image when the file doesn't open, has no length or no frame decodes. Blocking; any thread.
QImage nativeFrame(const QString& path);

} // namespace varnel::EditorClipThumb
