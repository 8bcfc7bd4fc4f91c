/*
 * Maps each audio format to a text key, a display label, a file extension and an ffmpeg command
 * line. The functions share no state; most are a switch over the enum without a default, and the
 * empty return after it covers a value outside the enumerators. A new format needs a case in each
 * switch as well as an entry in kAll.
 */
#include "convert/AudioConvertFormat.h"

namespace varnel::AudioConvertFormats {

QString rawValue(AudioConvertFormat format)
{
    switch (format) {
    case AudioConvertFormat::Mp3_320: return QStringLiteral("mp3_320");
    case AudioConvertFormat::Mp3_192: return QStringLiteral("mp3_192");
    case AudioConvertFormat::Mp3_128: return QStringLiteral("mp3_128");
    case AudioConvertFormat::M4a: return QStringLiteral("m4a");
    case AudioConvertFormat::Flac: return QStringLiteral("flac");
    case AudioConvertFormat::Wav: return QStringLiteral("wav");
    }
    return {};
}

std::optional<AudioConvertFormat> fromRawValue(const QString& raw)
{
    // The match is exact and case-sensitive: "mp3_192" gives Mp3_192, "MP3_192" gives nothing. A
    // format left out of kAll is not found here even if rawValue names it.
    for (AudioConvertFormat format : kAll) {
        if (rawValue(format) == raw)
            return format;
    }
    return std::nullopt;
}

QString label(AudioConvertFormat format)
{
    switch (format) {
    case AudioConvertFormat::Mp3_320: return QStringLiteral("MP3 · 320 kbps");
    case AudioConvertFormat::Mp3_192: return QStringLiteral("MP3 · 192 kbps");
    case AudioConvertFormat::Mp3_128: return QStringLiteral("MP3 · 128 kbps");
    case AudioConvertFormat::M4a: return QStringLiteral("AAC (m4a) · 256 kbps");
    case AudioConvertFormat::Flac: return QStringLiteral("FLAC (lossless)");
    case AudioConvertFormat::Wav: return QStringLiteral("WAV (uncompressed)");
    }
    return {};
}

QString fileExtension(AudioConvertFormat format)
{
    switch (format) {
    case AudioConvertFormat::Mp3_320:
    case AudioConvertFormat::Mp3_192:
    case AudioConvertFormat::Mp3_128: return QStringLiteral("mp3");
    case AudioConvertFormat::M4a: return QStringLiteral("m4a");
    case AudioConvertFormat::Flac: return QStringLiteral("flac");
    case AudioConvertFormat::Wav: return QStringLiteral("wav");
    }
    return {};
}

namespace {

QStringList codecArguments(AudioConvertFormat format)
{
    switch (format) {
    case AudioConvertFormat::Mp3_320: return {"-c:a", "libmp3lame", "-b:a", "320k"};
    case AudioConvertFormat::Mp3_192: return {"-c:a", "libmp3lame", "-b:a", "192k"};
    case AudioConvertFormat::Mp3_128: return {"-c:a", "libmp3lame", "-b:a", "128k"};
    case AudioConvertFormat::M4a: return {"-c:a", "aac", "-b:a", "256k"};
    case AudioConvertFormat::Flac: return {"-c:a", "flac"};
    case AudioConvertFormat::Wav: return {"-c:a", "pcm_s16le"};
    }
    return {};
}

} // namespace

QStringList ffmpegArguments(const QString& input, AudioConvertFormat format, const QString& output)
{
    // "-y" overwrites without asking, and "-nostdin" keeps ffmpeg from waiting for input. The
    // output has to stay last, because ConvertModel swaps the last argument for a temporary path.
    return QStringList{"-y", "-nostdin", "-i", input, "-vn"} + codecArguments(format) + QStringList{output};
}

} // namespace varnel::AudioConvertFormats
