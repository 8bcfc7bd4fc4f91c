// ffprobe's output as the stream probe and the key-frame reader read it.
#include "mediatools/KeyframeReader.h"
#include "mediatools/StreamProbe.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<varnel::MediaStreams> streams = varnel::StreamProbe::parse(bytes)) {
        // The copy-or-transcode rules run on whatever the probe accepted.
        const auto [audio, video] = streams->audioAction();
        varnel::MediaStreams::remuxArguments(QStringLiteral("/in.mkv"), video, audio, QStringLiteral("/out.mp4"));
    }
    varnel::KeyframeReader::parse(QString::fromUtf8(bytes));
    return 0;
}
