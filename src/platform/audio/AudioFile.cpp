#include "platform/audio/AudioFile.h"

#include "platform/audio/GstAudioFile.h"
#include "platform/audio/SndAudioFile.h"

#include <QFileInfo>

namespace varnel::audio {

double AudioFile::durationSeconds() const
{
    return m_format.sampleRate > 0 ? static_cast<double>(m_lengthFrames) / m_format.sampleRate : 0.0;
}

void AudioFile::warmUp()
{
    GstAudioFile::warmUp();
}

std::unique_ptr<AudioFile> AudioFile::open(const QString& path, AudioError* error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        setError(error, QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(info.fileName()));
        return nullptr;
    }
    if (!info.isFile() || !info.isReadable()) {
        setError(error, QStringLiteral("The file “%1” couldn’t be opened because it isn’t a readable file.").arg(info.fileName()));
        return nullptr;
    }
    const QString extension = info.suffix().toLower();
    if (extension == "m4a" || extension == "m4b" || extension == "aac")
        return GstAudioFile::open(path, error);
    return SndAudioFile::open(path, error);
}

} // namespace varnel::audio
