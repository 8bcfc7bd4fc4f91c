/*
 * Sorts media files into tiers by extension, with one table behind both kinds of question. The
 * four set functions filter the table by tier, and forExtension() scans it directly. forPath()
 * first cuts the extension out with pathExtension(), so "Music/Song.MP3" becomes "MP3", then
 * "mp3", then native. Whatever finds no entry is unsupported.
 */
#include "library/AudioDecodeTier.h"

#include <array>
#include <cstring>

namespace varnel::decode_tier {
namespace {

// The extension must be lower-case ASCII without a dot, since the lookup compares it byte by byte
// with lowered input.
struct Entry {
    const char* extension;
    AudioDecodeTier tier;
};

// Listed in the order the tiers are tested; the sets are disjoint, so order never changes
// the answer.
constexpr std::array kEntries{
    Entry{"mp3", AudioDecodeTier::native},        Entry{"m4a", AudioDecodeTier::native},
    Entry{"m4b", AudioDecodeTier::native},        Entry{"aac", AudioDecodeTier::native},
    Entry{"flac", AudioDecodeTier::native},       Entry{"wav", AudioDecodeTier::native},
    Entry{"aiff", AudioDecodeTier::native},       Entry{"aif", AudioDecodeTier::native},
    Entry{"caf", AudioDecodeTier::native},        Entry{"ogg", AudioDecodeTier::ffmpeg},
    Entry{"oga", AudioDecodeTier::ffmpeg},        Entry{"opus", AudioDecodeTier::ffmpeg},
    Entry{"ape", AudioDecodeTier::ffmpeg},        Entry{"wv", AudioDecodeTier::ffmpeg},
    Entry{"mpc", AudioDecodeTier::ffmpeg},        Entry{"wma", AudioDecodeTier::ffmpeg},
    Entry{"mka", AudioDecodeTier::ffmpeg},        Entry{"tta", AudioDecodeTier::ffmpeg},
    Entry{"shn", AudioDecodeTier::ffmpeg},        Entry{"spx", AudioDecodeTier::ffmpeg},
    Entry{"dsf", AudioDecodeTier::ffmpeg},        Entry{"dff", AudioDecodeTier::ffmpeg},
    Entry{"mp4", AudioDecodeTier::videoNative},   Entry{"mov", AudioDecodeTier::videoNative},
    Entry{"m4v", AudioDecodeTier::videoNative},   Entry{"mkv", AudioDecodeTier::videoPending},
    Entry{"avi", AudioDecodeTier::videoPending},  Entry{"webm", AudioDecodeTier::videoPending},
    Entry{"wmv", AudioDecodeTier::videoPending},  Entry{"flv", AudioDecodeTier::videoPending},
    Entry{"mpg", AudioDecodeTier::videoPending},  Entry{"mpeg", AudioDecodeTier::videoPending},
    Entry{"ts", AudioDecodeTier::videoPending},   Entry{"3gp", AudioDecodeTier::videoPending},
};
// Must equal the length of the longest entry: a longer one added to the table would be in its set,
// yet forExtension() would reject it before the scan.
constexpr qsizetype kLongestExtension = 4;

QSet<QString> setOf(AudioDecodeTier tier)
{
    QSet<QString> set;
    for (const Entry& entry : kEntries) {
        if (entry.tier == tier)
            set.insert(QString::fromLatin1(entry.extension));
    }
    return set;
}

} // namespace

const QSet<QString>& nativeExtensions()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid; C++ makes this initialisation thread-safe. The other three sets work alike.
    static const QSet<QString> set = setOf(AudioDecodeTier::native);
    return set;
}

const QSet<QString>& ffmpegExtensions()
{
    static const QSet<QString> set = setOf(AudioDecodeTier::ffmpeg);
    return set;
}

const QSet<QString>& videoNativeExtensions()
{
    static const QSet<QString> set = setOf(AudioDecodeTier::videoNative);
    return set;
}

const QSet<QString>& videoPendingExtensions()
{
    static const QSet<QString> set = setOf(AudioDecodeTier::videoPending);
    return set;
}

AudioDecodeTier forExtension(QStringView extension)
{
    // The length limit also bounds the writes into the buffer below.
    if (extension.isEmpty() || extension.size() > kLongestExtension)
        return AudioDecodeTier::unsupported;
    // Lower-case into a small buffer. Every member is ASCII, so a character whose lower case
    // is not ASCII can't match; U+0130 lower-cases to two characters under the full mapping.
    char lowered[kLongestExtension + 1] = {};
    // At most four cells are written, so the zero in the fifth ends the string for strcmp.
    for (qsizetype i = 0; i < extension.size(); ++i) {
        const char16_t unit = extension[i].unicode();
        if (unit == 0x0130)
            return AudioDecodeTier::unsupported;
        const char32_t lower = QChar::toLower(char32_t(unit));
        // A null character has to be refused here, because strcmp would stop at it and take "mp3"
        // followed by a null for "mp3".
        if (lower == 0 || lower > 0x7f)
            return AudioDecodeTier::unsupported;
        lowered[i] = static_cast<char>(lower);
    }
    for (const Entry& entry : kEntries) {
        if (std::strcmp(entry.extension, lowered) == 0)
            return entry.tier;
    }
    return AudioDecodeTier::unsupported;
}

QStringView pathExtension(QStringView path)
{
    // Without a slash this is -1, and the name is then the whole path. Cutting at the slash first
    // keeps a dot in a folder name from counting: "a.b/c" has no extension.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    // The result points into the caller's characters and must not outlive them. A leading dot
    // counts, so ".mp3" gives "mp3", while "song." gives an empty view and ends up unsupported.
    return name.mid(dot + 1);
}

AudioDecodeTier forPath(QStringView path)
{
    return forExtension(pathExtension(path));
}

} // namespace varnel::decode_tier
