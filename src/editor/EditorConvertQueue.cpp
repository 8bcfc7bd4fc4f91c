/*
 * Passes each queue operation on to the ConvertModel given at construction, with the same
 * arguments in the same order. It checks nothing and keeps no state besides the reference, so
 * empty lists or odd ranges reach the model as they are.
 */
#include "editor/EditorConvertQueue.h"

#include "convert/ConvertModel.h"

namespace varnel {

void ConvertModelQueue::convertAudio(const QStringList& files, AudioConvertFormat format)
{
    m_model.convertAudio(files, format);
}

void ConvertModelQueue::exportEdit(const QStringList& files, const VideoEditOptions& options)
{
    m_model.exportEdit(files, options);
}

void ConvertModelQueue::trim(const QString& file, bool lossless, double start, double end)
{
    m_model.trim(file, lossless, start, end);
}

void ConvertModelQueue::splitClip(const QString& file, const QList<double>& points, bool exact)
{
    m_model.splitClip(file, points, exact);
}

void ConvertModelQueue::rotate(const QStringList& files, EditRotation turn)
{
    m_model.rotate(files, turn);
}

void ConvertModelQueue::crop(const QStringList& files, CropShape shape, bool addSpace, std::optional<EditRotation> turn)
{
    m_model.crop(files, shape, addSpace, turn);
}

// Carries no edit options; a join whose choices call for re-encoding comes through joinClips()
// instead.
void ConvertModelQueue::join(const QStringList& files, bool video)
{
    m_model.join(files, video);
}

void ConvertModelQueue::joinClips(const QStringList& files, const VideoEditOptions& options)
{
    m_model.joinClips(files, options);
}

} // namespace varnel
