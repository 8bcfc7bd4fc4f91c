/*
 * Checks the size guess for a planned edit, both as a byte count and as the short text made from
 * it. Clips come in two kinds: ones with only a length and a byte count, and ones that also carry
 * stream facts with a bitrate. Results that keep the existing streams are worked out from the
 * file's bytes, while re-encoded ones need the bitrate. While a needed fact is missing, the byte
 * count is 0 and the text shows a dash.
 */
#include "editor/EditorSizeEstimate.h"

#include "convert/EditPlan.h"

#include <gtest/gtest.h>

using namespace varnel;
using EditorSizeEstimate::Clip;
using EditorSizeEstimate::Input;

namespace {

// The source stays empty, so this clip stands for a file whose length and size are known but whose
// streams haven't been probed yet.
Clip measured(const QString& path, double duration, std::int64_t bytes)
{
    return Clip{path, EditorClipInfo{duration, bytes, {}}, std::nullopt};
}

// The info's byte count is left at 0 on purpose: an estimate that wrongly used file bytes instead
// of the bitrate would come out as 0 and fail.
Clip probed(const QString& path, double duration, std::int64_t bitrate)
{
    EditSource source;
    source.path = path;
    source.size = {1920, 1080};
    source.duration = duration;
    source.videoBitrate = bitrate;
    source.hasVideo = true;
    source.hasAudio = true;
    return Clip{path, EditorClipInfo{duration, 0, {1920, 1080}}, source};
}

} // namespace

TEST(EditorSizeEstimateTest, WorkedEstimates)
{
    EditorChoices wav;
    wav.audioFormat = AudioConvertFormat::Wav;
    EditorChoices high;
    high.quality = EditQuality::High;

    struct Case {
        const char* name;
        Input input;
        std::int64_t bytes;
        QString text;
    };
    // Worked numbers: MP3 is (180 + 240) s × 320,000 / 8 = 16,800,000, and WAV is 60 s × 176,400
    // bytes per second. Video is 10 s × (4,000,000 + 128,000) / 8 = 5,160,000; high quality
    // doubles the video rate but not the 128,000 added to it, giving 10,160,000. Lossless trim
    // takes (75 − 25) / 200 of the file. One unprobed clip empties the whole video total, so no
    // partial sum is shown.
    const Case cases[] = {
        {"audio mp3 320 of 180 s and 240 s",
         {EditorMode::Audio, {}, {measured("/a.mp3", 180, 1), measured("/b.flac", 240, 1)}, {}, {}, {}},
         16'800'000, "≈ 17 MB · 2 files"},
        {"audio wav of 60 s", {EditorMode::Audio, wav, {measured("/a.mp3", 60, 1)}, {}, {}, {}}, 10'584'000,
         "≈ 11 MB · 1 file"},
        {"audio with an unmeasured file", {EditorMode::Audio, {}, {Clip{"/a.mp3", {}, {}}}, {}, {}, {}}, 0,
         "≈ — · 1 file"},
        {"audio with no files", {EditorMode::Audio, {}, {}, {}, {}, {}}, 0, "≈ — · 0 files"},
        {"video waits for every probe",
         {EditorMode::Video, {}, {probed("/a.mp4", 10, 4'000'000), measured("/b.mp4", 10, 1)}, {}, {}, {}}, 0,
         "≈ — · 2 files"},
        {"video at the source's rate", {EditorMode::Video, {}, {probed("/a.mp4", 10, 4'000'000)}, {}, {}, {}},
         5'160'000, "≈ 5 MB · 1 file"},
        {"video at high quality", {EditorMode::Video, high, {probed("/a.mp4", 10, 4'000'000)}, {}, {}, {}},
         10'160'000, "≈ 10 MB · 1 file"},
        {"crop ignores the quality choice", {EditorMode::Crop, high, {probed("/a.mp4", 10, 4'000'000)}, {}, {}, {}},
         5'160'000, "≈ 5 MB · 1 file"},
        {"trim lossless takes its share of the bytes",
         {EditorMode::Trim, {}, {}, measured("/a.mp4", 200, 100'000'000), std::pair{25.0, 75.0}, {}}, 25'000'000,
         "≈ 25 MB"},
        {"trim before the length is known", {EditorMode::Trim, {}, {}, Clip{"/a.mp4", {}, {}}, std::nullopt, {}}, 0,
         "≈ —"},
        {"split is about the whole file",
         {EditorMode::Split, {}, {}, measured("/a.mp4", 200, 1'500'000'000), {}, {}}, 1'500'000'000, "≈ 1.5 GB"},
        {"plain join adds the files' bytes",
         {EditorMode::Join, {}, {measured("/a.mp4", 10, 700'000'000), measured("/b.mp4", 10, 800'000'000)}, {}, {},
          {}},
         1'500'000'000, "≈ 1.5 GB · 2 files"},
        {"a muted clip makes the join wait for its probes",
         {EditorMode::Join, {}, {measured("/a.mp4", 10, 700'000'000), measured("/b.mp4", 10, 800'000'000)}, {}, {},
          {1}},
         0, "≈ — · 2 files"},
        {"an audio join ignores mutes and music",
         {EditorMode::Join, high, {measured("/a.mp3", 10, 3'000'000), measured("/b.m4a", 10, 2'000'000)}, {}, {},
          {1}},
         5'000'000, "≈ 5 MB · 2 files"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(EditorSizeEstimate::bytes(test.input), test.bytes) << test.name;
        EXPECT_EQ(EditorSizeEstimate::text(test.input), test.text) << test.name;
    }
}

TEST(EditorSizeEstimateTest, ReencodedJoinUsesTheQueuesJoinRule)
{
    // Muting clip 0 rules out the plain join that adds file bytes. Both clips are probed, which
    // also makes the two source dereferences below valid.
    Input join{EditorMode::Join, {}, {probed("/a.mp4", 10, 4'000'000), probed("/b.mkv", 20, 4'000'000)}, {}, {}, {0}};
    const std::int64_t bytes = EditorSizeEstimate::bytes(join);
    // Without this check the comparison below would also pass if both sides gave 0.
    EXPECT_GT(bytes, 0);
    EXPECT_EQ(bytes, EditPlan::joinSizeEstimate({*join.clips[0].source, *join.clips[1].source},
                                                join.choices.videoEditOptions({0}, true)));
}

TEST(EditorSizeEstimateTest, PartSize)
{
    // Turning lossless off makes the part's size follow the bitrate; the untouched choices further
    // down take the lossless way.
    EditorChoices reencode;
    reencode.lossless = false;
    const Clip current = probed("/a.mp4", 120, 2'000'000);
    // (2,000,000 + 128,000) × 0.125 × 60
    EXPECT_EQ(EditorSizeEstimate::partSize(reencode, current, 60), 15'960'000);
    EXPECT_EQ(EditorSizeEstimate::partSize(reencode, current, -5), 0);

    // Lossless parts take their share of the bytes: 50 of 200 s gives a quarter of 100,000,000. A
    // part longer than the clip is held to the whole file, and a negative length or an unmeasured
    // clip gives 0.
    const Clip file = measured("/a.mp4", 200, 100'000'000);
    const EditorChoices lossless;
    EXPECT_EQ(EditorSizeEstimate::partSize(lossless, file, 50), 25'000'000);
    EXPECT_EQ(EditorSizeEstimate::partSize(lossless, file, 500), 100'000'000);
    EXPECT_EQ(EditorSizeEstimate::partSize(lossless, file, -1), 0);
    EXPECT_EQ(EditorSizeEstimate::partSize(lossless, Clip{"/a.mp4", {}, {}}, 50), 0);
}
