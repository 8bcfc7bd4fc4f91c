#include "platform/audio/AudioFile.h"

#include "platform/audio/GstAudioFile.h"
#include "platform/audio/SndAudioFile.h"
#include "platform/RegularFile.h"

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
    // The check is made on the opened descriptor, and that descriptor is what gets read: a
    // name swapped for a FIFO or a device meanwhile can't make the reader wait or read it.
    RegularFile file(path);
    const QFileInfo info(path);
    if (!file.isOpen()) {
        if (!info.exists() && !info.isSymLink())
            setError(error, QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(info.fileName()));
        else
            setError(error, QStringLiteral("The file “%1” couldn’t be opened because it isn’t a readable file.").arg(info.fileName()));
        return nullptr;
    }
    const QString extension = info.suffix().toLower();
    if (extension == "m4a" || extension == "m4b" || extension == "aac")
        return GstAudioFile::open(path, std::move(file), error);
    return SndAudioFile::open(path, std::move(file), error);
}

} // namespace varnel::audio
