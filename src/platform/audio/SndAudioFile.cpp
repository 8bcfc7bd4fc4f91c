/*
 * Reads audio through libsndfile from an already open descriptor: open() checks the stream's
 * properties and passes both file and handle to the new object, which seeks and reads through that
 * handle until destroyed.
 */
#include "platform/audio/SndAudioFile.h"

#include <QFileInfo>

#include <sndfile.h>

namespace varnel::audio {

std::unique_ptr<AudioFile> SndAudioFile::open(const QString& path, RegularFile file, AudioError* error)
{
    // Zeroed because libsndfile requires the format field to be 0 when it should detect the format
    // itself.
    SF_INFO info{};
    // The descriptor stays the file's: closed with it, after the handle.
    SNDFILE* handle = file.isOpen() ? sf_open_fd(file.descriptor(), SFM_READ, &info, SF_FALSE) : nullptr;
    if (!handle) {
        setError(error, QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format (%2).")
                            .arg(QFileInfo(path).fileName(), QString::fromUtf8(sf_strerror(nullptr))));
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
        // No object owns the handle yet, so this path closes it by hand.
        sf_close(handle);
        setError(error, QStringLiteral("The file “%1” couldn’t be opened because it has no audio.").arg(QFileInfo(path).fileName()));
        return nullptr;
    }
    // Integer sources read as floats in -1 … 1, without clipping at the edges.
    sf_command(handle, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    const AudioFormat format{static_cast<double>(info.samplerate), info.channels};
    return std::unique_ptr<AudioFile>(new SndAudioFile(path, std::move(file), format, info.frames, handle));
}

SndAudioFile::SndAudioFile(QString path, RegularFile file, AudioFormat format, std::int64_t lengthFrames, void* handle)
    : AudioFile(std::move(path), format, lengthFrames), m_file(std::move(file)), m_handle(handle)
{
}

SndAudioFile::~SndAudioFile()
{
    // Runs before the members are destroyed, so m_file still holds the descriptor while libsndfile
    // closes its handle.
    sf_close(static_cast<SNDFILE*>(m_handle));
}

bool SndAudioFile::seekToFrame(std::int64_t frame)
{
    // sf_seek returns the new offset, or -1 on failure, which matches no valid frame.
    return sf_seek(static_cast<SNDFILE*>(m_handle), frame, SEEK_SET) == frame;
}

std::int64_t SndAudioFile::readFrames(float* interleaved, std::int64_t frames)
{
    // Counts frames, not samples: the buffer needs frames × channels floats.
    const sf_count_t read = sf_readf_float(static_cast<SNDFILE*>(m_handle), interleaved, frames);
    return read > 0 ? read : 0;
}

} // namespace varnel::audio
