/*
 * Checks how a path or a bare extension is sorted into a decode tier. A table of paths goes
 * through forPath(), then the four extension sets are compared with what forExtension() answers
 * for their members, and last the yes-or-no helpers are tried on a few paths. The cases share no
 * state and touch no files, since the paths are just text.
 */
#include "library/AudioDecodeTier.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

struct TierCase {
    const char* path;
    AudioDecodeTier tier;
};

class AudioDecodeTierOfPath : public ::testing::TestWithParam<TierCase> {};

TEST_P(AudioDecodeTierOfPath, ClassifiesByLastExtension)
{
    // The table holds UTF-8 bytes; decoding them as Latin-1 would break the cases with non-ASCII
    // letters.
    const QString path = QString::fromUtf8(GetParam().path);
    EXPECT_EQ(decode_tier::forPath(path), GetParam().tier) << GetParam().path;
}

// The odd paths pin which dot counts: song.mp3.part is judged by "part" and clip.mkv.mp4 by "mp4",
// the dot in the folder of /m.mp3/readme does not count, and a trailing dot leaves an empty
// extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioDecodeTierOfPath,
    ::testing::Values(TierCase{"/m/a.MP3", AudioDecodeTier::native}, TierCase{"/m/a.Mp3", AudioDecodeTier::native},
                      TierCase{"/m/a.mp3", AudioDecodeTier::native}, TierCase{"/m/a.FLAC", AudioDecodeTier::native},
                      TierCase{"/m/a.OPUS", AudioDecodeTier::ffmpeg}, TierCase{"/m/a.m4b", AudioDecodeTier::native},
                      TierCase{"/m/a.mka", AudioDecodeTier::ffmpeg}, TierCase{"/m/a.ts", AudioDecodeTier::videoPending},
                      TierCase{"/m/a.3gp", AudioDecodeTier::videoPending},
                      TierCase{"/m/a.webm", AudioDecodeTier::videoPending},
                      TierCase{"/m/a.m4v", AudioDecodeTier::videoNative}, TierCase{"/m/a.aiff", AudioDecodeTier::native},
                      TierCase{"/m/a.aif", AudioDecodeTier::native}, TierCase{"/m/a.mpg", AudioDecodeTier::videoPending},
                      TierCase{"/m/a.mpeg", AudioDecodeTier::videoPending},
                      TierCase{"/m/README", AudioDecodeTier::unsupported},
                      TierCase{"/m/a.jpg", AudioDecodeTier::unsupported},
                      TierCase{"/m/a.txt", AudioDecodeTier::unsupported},
                      TierCase{"/m/a.srt", AudioDecodeTier::unsupported},
                      TierCase{"/m/song.mp3.part", AudioDecodeTier::unsupported},
                      TierCase{"/m/clip.mkv.mp4", AudioDecodeTier::videoNative},
                      TierCase{"/m.mp3/readme", AudioDecodeTier::unsupported},
                      TierCase{"/m/trailing.", AudioDecodeTier::unsupported},
                      // Kelvin sign lower-cases to k; dotted capital I lower-cases to two characters.
                      TierCase{"/m/a.MK\u212A", AudioDecodeTier::unsupported},
                      TierCase{"/m/a.M\u212AV", AudioDecodeTier::videoPending},
                      TierCase{"/m/a.A\u0130FF", AudioDecodeTier::unsupported}));

TEST(AudioDecodeTier, SetsAreDisjointAndComplete)
{
    const QList<const QSet<QString>*> sets{&decode_tier::nativeExtensions(), &decode_tier::ffmpegExtensions(),
                                           &decode_tier::videoNativeExtensions(),
                                           &decode_tier::videoPendingExtensions()};
    // Runs parallel to `sets`: the tier at an index belongs to the set at the same index, so both
    // lists must change together.
    const QList<AudioDecodeTier> tiers{AudioDecodeTier::native, AudioDecodeTier::ffmpeg, AudioDecodeTier::videoNative,
                                       AudioDecodeTier::videoPending};
    QSet<QString> all;
    // The sum of the sizes counts an extension once per set, the union once overall. The two match
    // at 9 + 13 + 3 + 9 = 34 and would differ if one extension sat in two sets.
    qsizetype total = 0;
    for (int i = 0; i < sets.size(); ++i) {
        total += sets[i]->size();
        all.unite(*sets[i]);
        for (const QString& extension : *sets[i]) {
            EXPECT_EQ(decode_tier::forExtension(extension), tiers[i]);
            // The sets are asked in upper case too, because forExtension() has to fold case by
            // itself.
            EXPECT_EQ(decode_tier::forExtension(extension.toUpper()), tiers[i]);
        }
    }
    // The sizes are fixed on purpose: adding or removing an extension must be matched here.
    EXPECT_EQ(sets[0]->size(), 9);
    EXPECT_EQ(sets[1]->size(), 13);
    EXPECT_EQ(sets[2]->size(), 3);
    EXPECT_EQ(sets[3]->size(), 9);
    EXPECT_EQ(all.size(), total);
    // forExtension() takes the extension without its dot, so ".mp3" is unknown although "mp3" is
    // native.
    EXPECT_EQ(decode_tier::forExtension(u".mp3"), AudioDecodeTier::unsupported);
    EXPECT_EQ(decode_tier::forExtension(u""), AudioDecodeTier::unsupported);
}

TEST(AudioDecodeTier, DerivedTests)
{
    EXPECT_TRUE(decode_tier::isAudioFile(u"/a/b.ogg"));
    EXPECT_FALSE(decode_tier::isVideoFile(u"/a/b.ogg"));
    EXPECT_TRUE(decode_tier::isVideoFile(u"/a/b.MOV"));
    // isMediaFile() has to accept an audio extension as well as refuse a document.
    EXPECT_TRUE(decode_tier::isMediaFile(u"/a/b.wv"));
    EXPECT_FALSE(decode_tier::isMediaFile(u"/a/b.pdf"));
}

} // namespace
} // namespace varnel
