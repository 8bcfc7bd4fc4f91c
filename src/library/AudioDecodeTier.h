#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

namespace varnel {

// What a media file is and how it plays, decided by the extension of its path alone. The one
// list of media extensions of the player: every component asks these functions.
// Pure and allocation-free; callable from any thread.
enum class AudioDecodeTier {
    native,       // audio the player decodes directly
    ffmpeg,       // audio decoded through ffmpeg into a cached file first
    videoNative,  // video that plays unchanged
    videoPending, // video that must be prepared (remuxed or transcoded) first
    unsupported,  // not a media file
};

namespace decode_tier {

// The four disjoint extension sets, lower case without the dot (9 + 13 + 3 + 9 entries).
const QSet<QString>& nativeExtensions();
const QSet<QString>& ffmpegExtensions();
const QSet<QString>& videoNativeExtensions();
const QSet<QString>& videoPendingExtensions();

// The tier of an extension given without its dot, compared after lower-casing it.
AudioDecodeTier forExtension(QStringView extension);
// The text after the last '.' of the path's last component; empty when it has none.
QStringView pathExtension(QStringView path);
AudioDecodeTier forPath(QStringView path);

inline bool isAudio(AudioDecodeTier tier) { return tier == AudioDecodeTier::native || tier == AudioDecodeTier::ffmpeg; }
inline bool isVideo(AudioDecodeTier tier)
{
    return tier == AudioDecodeTier::videoNative || tier == AudioDecodeTier::videoPending;
}
inline bool isAudioFile(QStringView path) { return isAudio(forPath(path)); }
inline bool isVideoFile(QStringView path) { return isVideo(forPath(path)); }
inline bool isMediaFile(QStringView path) { return forPath(path) != AudioDecodeTier::unsupported; }

} // namespace decode_tier
} // namespace varnel
