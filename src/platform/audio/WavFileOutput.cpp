/*
 * Writes rendered stereo sound to a WAV file, block by block. start() opens the file and keeps the
 * source, renderFrames() pulls blocks from that source and appends them, and stop() or the
 * destructor closes the file. An open m_file is what marks the output as running, so
 * renderFrames() fails before start() and after stop().
 */
#include "platform/audio/WavFileOutput.h"

#include <QFile>

#include <sndfile.h>

namespace varnel::audio {

struct WavFileOutput::File {
    SNDFILE* handle = nullptr;
    ~File()
    {
        if (handle)
            sf_close(handle);
    }
};

WavFileOutput::WavFileOutput(QString path, double sampleRate, int blockFrames)
    : m_path(std::move(path)), m_format{sampleRate, 2}, m_blockFrames(blockFrames),
      m_block(static_cast<std::size_t>(blockFrames) * 2)
{
}

WavFileOutput::~WavFileOutput()
{
    stop();
}

bool WavFileOutput::start(RenderSource& source, AudioError* error)
{
    if (m_file)
        return true;
    SF_INFO info{};
    info.samplerate = static_cast<int>(m_format.sampleRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    auto file = std::make_unique<File>();
    file->handle = sf_open(QFile::encodeName(m_path).constData(), SFM_WRITE, &info);
    if (!file->handle) {
        setError(error, QStringLiteral("Couldn’t write “%1”: %2").arg(m_path, QString::fromUtf8(sf_strerror(nullptr))));
        return false;
    }
    m_source = &source;
    m_file = std::move(file);
    return true;
}

void WavFileOutput::stop()
{
    m_file.reset();
}

bool WavFileOutput::renderFrames(long long frames)
{
    if (!m_file)
        return false;
    while (frames > 0) {
        // The last run is shorter when needed: 2500 frames in blocks of 1024 go out as 1024, 1024
        // and 452.
        const int run = static_cast<int>(std::min<long long>(frames, m_blockFrames));
        m_source->render(m_block.data(), run);
        if (sf_writef_float(m_file->handle, m_block.data(), run) != run)
            return false;
        frames -= run;
    }
    return true;
}

} // namespace varnel::audio
