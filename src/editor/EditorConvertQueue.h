/*
 * Puts an abstract interface between the editor's export code and the ConvertModel that does the
 * work. EditorChoices::startExport() picks one operation and calls it through the interface, and
 * the adapter forwards it to the model. The calls return nothing, so a caller learns no outcome
 * from them.
 */
#pragma once

#include "convert/AudioConvertFormat.h"
#include "convert/VideoEditOptions.h"
#include "mediaedit/EditOptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// Declared only, since the adapter holds a reference; the source file includes the full type.
class ConvertModel;

// The operations of the conversion queue an editor run calls; ConvertModelQueue hands them to
// a ConvertModel, tests record them. Main thread.
class EditorConvertQueue {
public:
    // Virtual so that an implementation can be deleted through a pointer to the interface.
    virtual ~EditorConvertQueue() = default;

    virtual void convertAudio(const QStringList& files, AudioConvertFormat format) = 0;
    virtual void exportEdit(const QStringList& files, const VideoEditOptions& options) = 0;
    virtual void trim(const QString& file, bool lossless, double start, double end) = 0;
    // `exact` runs opposite to the `lossless` of trim(): startExport() passes lossless here
    // negated.
    virtual void splitClip(const QString& file, const QList<double>& points, bool exact) = 0;
    virtual void rotate(const QStringList& files, EditRotation turn) = 0;
    // An empty `turn` leaves the picture unturned.
    virtual void crop(const QStringList& files, CropShape shape, bool addSpace, std::optional<EditRotation> turn) = 0;
    virtual void join(const QStringList& files, bool video) = 0;
    virtual void joinClips(const QStringList& files, const VideoEditOptions& options) = 0;
};

// The queue of a ConvertModel, which must outlive it.
class ConvertModelQueue final : public EditorConvertQueue {
public:
    explicit ConvertModelQueue(ConvertModel& model)
        : m_model(model)
    {
    }

    void convertAudio(const QStringList& files, AudioConvertFormat format) override;
    void exportEdit(const QStringList& files, const VideoEditOptions& options) override;
    void trim(const QString& file, bool lossless, double start, double end) override;
    void splitClip(const QString& file, const QList<double>& points, bool exact) override;
    void rotate(const QStringList& files, EditRotation turn) override;
    void crop(const QStringList& files, CropShape shape, bool addSpace, std::optional<EditRotation> turn) override;
    void join(const QStringList& files, bool video) override;
    void joinClips(const QStringList& files, const VideoEditOptions& options) override;

private:
    // Not owned, and used by each call.
    ConvertModel& m_model;
};

} // namespace varnel
