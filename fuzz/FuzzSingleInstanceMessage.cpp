// What a peer sends on the single-instance socket, as the running player reads it.
#include "shell/SingleInstanceMessage.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using varnel::SingleInstanceMessage::Reading;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const Reading reading = varnel::SingleInstanceMessage::read(bytes);
    if (reading.state != Reading::State::Complete)
        return 0;
    for (const QString& path : reading.paths) {
        if (!QDir::isAbsolutePath(path))
            std::abort();
    }
    // What was read hands over again unchanged.
    const Reading again = varnel::SingleInstanceMessage::read(varnel::SingleInstanceMessage::encode(reading.paths));
    if (again.state != Reading::State::Complete || again.paths != reading.paths)
        std::abort();
    return 0;
}
