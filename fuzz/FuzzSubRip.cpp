// libFuzzer entry for the SubRip parser: any bytes, decoded as the session decodes a
// subtitle file (UTF-8, else Latin-1), must parse without crashing, give cues that hold the
// parser's promises, and answer lookups.
#include "video/SubtitleCue.h"

#include <QByteArray>
#include <QStringDecoder>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);

    const varnel::SubtitleCues cues = varnel::SubtitleCue::parse(text);
    double previousStart = -INFINITY;
    for (const varnel::SubtitleCue& cue : cues.cues()) {
        if (!(cue.end > cue.start) || cue.text.isEmpty() || cue.text.trimmed() != cue.text || cue.start < previousStart)
            std::abort();
        previousStart = cue.start;
        if (!varnel::SubtitleCue::lookup(cues, cue.start))
            std::abort();
    }
    return 0;
}
