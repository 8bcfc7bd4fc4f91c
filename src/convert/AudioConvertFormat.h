#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace varnel {

// The six audio formats a file's sound converts to. Pure; any thread.
enum class AudioConvertFormat { Mp3_320, Mp3_192, Mp3_128, M4a, Flac, Wav };

namespace AudioConvertFormats {

inline constexpr std::array kAll{AudioConvertFormat::Mp3_320, AudioConvertFormat::Mp3_192, AudioConvertFormat::Mp3_128,
                                 AudioConvertFormat::M4a,     AudioConvertFormat::Flac,    AudioConvertFormat::Wav};

QString rawValue(AudioConvertFormat format); // "mp3_320", …, "wav"
std::optional<AudioConvertFormat> fromRawValue(const QString& raw);
// "MP3 · 320 kbps", …: shown for the format and used as its jobs' label.
QString label(AudioConvertFormat format);
QString fileExtension(AudioConvertFormat format);
// "-y", "-nostdin", "-i", input, "-vn", the format's codec arguments, output.
QStringList ffmpegArguments(const QString& input, AudioConvertFormat format, const QString& output);

} // namespace AudioConvertFormats
} // namespace varnel
