#include "editor/EditorModel.h"

#include <QPointer>

#include <cmath>

namespace varnel {

namespace {

double finiteSeconds(std::optional<double> seconds)
{
    return seconds && std::isfinite(*seconds) && *seconds > 0 ? *seconds : 0;
}

} // namespace

// The facts of one newly listed file, in order: size on disk, the media framework's length
// and picture, the tags' length when that gave none, then the probe, which fills what is still
// unknown and puts a measured length in place of a guessed one. Each step publishes whole
// entries, and only while the file is still listed.
void EditorModel::loadClipInfo(const QString& path)
{
    if (!m_services.fileSize) {
        loadClipFacts(path, 0);
        return;
    }
    m_services.fileSize(path, [self = QPointer<EditorModel>(this), path](std::int64_t bytes) {
        if (self)
            self->loadClipFacts(path, std::max<std::int64_t>(0, bytes));
    });
}

void EditorModel::loadClipFacts(const QString& path, std::int64_t bytes)
{
    QPointer<EditorModel> self(this);
    auto withFacts = [self, path, bytes](double duration, PictureSize size) {
        if (!self)
            return;
        duration = finiteSeconds(duration);
        if (!size.isValid())
            size = {};
        if (duration > 0 || !self->m_services.tagDuration) {
            self->finishClipInfo(path, bytes, duration, size);
            return;
        }
        self->m_services.tagDuration(path, [self, path, bytes, size](std::optional<double> seconds) {
            if (self)
                self->finishClipInfo(path, bytes, finiteSeconds(seconds), size);
        });
    };
    if (m_services.mediaFacts)
        m_services.mediaFacts(path, std::move(withFacts));
    else
        withFacts(0, {});
}

void EditorModel::finishClipInfo(const QString& path, std::int64_t bytes, double duration, PictureSize size)
{
    publishInfo(path, ClipInfo{duration, bytes, size});
    if (!m_keyframes.contains(path))
        loadKeyframes(path);

    QPointer<EditorModel> self(this);
    auto withSource = [self, path, bytes, duration, size](std::optional<EditSource> source) mutable {
        if (!self)
            return;
        if (source && self->m_files.contains(path)) {
            self->m_sources.insert(path, *source);
            // The probe's size is already as shown: a quarter turn swaps its sides.
            if (size == PictureSize{} && source->hasVideo)
                size = source->size;
            // A length read from the packets beats the media framework's, which may be the
            // same guess from the bit rate or count a subtitle past the sound and picture.
            if (duration == 0 || source->lengthMeasured)
                duration = finiteSeconds(source->duration);
            self->publishInfo(path, ClipInfo{duration, bytes, size});
        }
        if (self->current() == path && !self->m_trim && duration > 0) {
            self->m_trim = TrimRange{0, duration};
            emit self->changed();
        }
    };
    if (m_services.probeSource)
        m_services.probeSource(path, std::move(withSource));
    else
        withSource(std::nullopt);
}

void EditorModel::publishInfo(const QString& path, const ClipInfo& info)
{
    if (!m_files.contains(path))
        return;
    m_info.insert(path, info);
    emit changed();
}

// Read once per file for the model's life, whatever the mode; snapped onto when lossless.
void EditorModel::loadKeyframes(const QString& path)
{
    if (!m_services.readKeyframes || m_keyframesLoading.contains(path))
        return;
    m_keyframesLoading.insert(path);
    QPointer<EditorModel> self(this);
    m_services.readKeyframes(path, [self, path](QList<double> times) {
        if (!self)
            return;
        self->m_keyframesLoading.remove(path);
        self->m_keyframes.insert(path, times);
        if (self->current() == path)
            self->snapCutsToKeyframes();
        else
            emit self->changed();
    });
}

} // namespace varnel
