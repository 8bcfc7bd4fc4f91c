/*
 * Checks how an export request becomes calls on the convert queue: which method a mode, file list,
 * selection and set of choices lead to, and which options go along. A test fills an ExportRun,
 * dispatch passes it to EditorChoices::startExport with a queue that merely writes its calls down,
 * and the test compares the lines. Nothing is converted, so the paths need not exist.
 */
#include "editor/EditorChoices.h"
#include "editor/EditorConvertQueue.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Writes each call as one line, so a whole run compares as a list.
class RecordingQueue final : public EditorConvertQueue {
public:
    QStringList calls;
    // Filled by exportEdit and joinClips, whose text lines name just the files. It stays empty
    // after other calls, so a test must check it before reading it.
    std::optional<VideoEditOptions> options;

    void convertAudio(const QStringList& files, AudioConvertFormat format) override
    {
        calls << QString("convertAudio %1 %2").arg(files.join(','), AudioConvertFormats::rawValue(format));
    }
    void exportEdit(const QStringList& files, const VideoEditOptions& edit) override
    {
        calls << QString("exportEdit %1").arg(files.join(','));
        options = edit;
    }
    void trim(const QString& file, bool lossless, double start, double end) override
    {
        // A bool prints as 0 or 1 and a whole number loses its decimals: lossless false from 2.5
        // to 8.0 reads "0 2.5 8". The expected lines depend on this form.
        calls << QString("trim %1 %2 %3 %4").arg(file).arg(lossless).arg(start).arg(end);
    }
    void splitClip(const QString& file, const QList<double>& points, bool exact) override
    {
        QStringList texts;
        for (double point : points)
            texts << QString::number(point);
        calls << QString("splitClip %1 %2 exact=%3").arg(file, texts.join(',')).arg(exact);
    }
    void rotate(const QStringList& files, EditRotation turn) override
    {
        calls << QString("rotate %1 %2").arg(files.join(','), EditRotations::labelWords(turn));
    }
    void crop(const QStringList& files, CropShape shape, bool addSpace, std::optional<EditRotation> turn) override
    {
        // A missing turn is written out as "no turn", so a crop without a turn can't be mistaken
        // for one whose turn was lost.
        calls << QString("crop %1 %2 space=%3 %4")
                     .arg(files.join(','), rawValue(shape))
                     .arg(addSpace)
                     .arg(turn ? EditRotations::labelWords(*turn) : QString("no turn"));
    }
    void join(const QStringList& files, bool video) override
    {
        calls << QString("join %1 video=%2").arg(files.join(',')).arg(video);
    }
    void joinClips(const QStringList& files, const VideoEditOptions& edit) override
    {
        calls << QString("joinClips %1").arg(files.join(','));
        options = edit;
    }
};

// One request with defaults for a single selected video. The cases fill it by position and leave
// off the tail, so a new field belongs at the end; put in the middle, it would shift the brace
// lists below.
struct ExportRun {
    EditorMode mode = EditorMode::Video;
    QStringList files{"/m/a.mp4"};
    std::optional<QString> selected = QString("/m/a.mp4");
    EditorChoices choices;
    std::optional<std::pair<double, double>> trim;
    QList<double> cuts;
    QSet<QString> muted;
};

// Uses a fresh queue for each run, so calls from one case can't show up in the next.
RecordingQueue dispatch(const ExportRun& run)
{
    RecordingQueue queue;
    EditorChoices::startExport(run.mode, run.files, run.selected, run.choices, run.trim, run.cuts, run.muted, queue);
    return queue;
}

} // namespace

// Audio and Crop are given the whole file list, Trim and Split just the selected file, which is
// why their cases leave the list empty. An empty expected list means that the queue must not be
// called at all, as for a trim without a range or a split without points.
TEST(EditorExportTest, OneCallPerMode)
{
    EditorChoices wav;
    wav.audioFormat = AudioConvertFormat::Wav;
    EditorChoices reencode;
    // Read in opposite senses by two calls: trim passes lossless on as 0, while splitClip gets
    // exact=1.
    reencode.lossless = false;
    EditorChoices turnLeft;
    turnLeft.turn = EditorTurn::Left;
    turnLeft.addSpace = true;
    EditorChoices squareRight;
    squareRight.shape = CropShape::Square;
    squareRight.addSpace = true;
    squareRight.turn = EditorTurn::Right;
    EditorChoices phoneOnly;
    phoneOnly.shape = CropShape::Phone;
    // Used by two join cases. With sound files alone the music is ignored and join is called; with
    // a video in the list the same choices lead to joinClips.
    EditorChoices mix;
    mix.musicMode = Soundtrack::Mode::Mix;
    mix.music = EditorMusicTrack::own("/m/music.mp3");

    struct Case {
        const char* name;
        ExportRun run;
        QStringList calls;
    };
    // The braces give mode, files, selected, choices, trim, cuts and muted, in that order. The
    // capital letters in /m/a.MKV are deliberate: the extension must count as a video in either
    // case, or the list would become an audio join.
    const Case cases[] = {
        {"audio", {EditorMode::Audio, {"/m/a.mp4", "/m/b.mp3"}, {}, wav}, {"convertAudio /m/a.mp4,/m/b.mp3 wav"}},
        {"video", {EditorMode::Video, {"/m/a.mp4"}}, {"exportEdit /m/a.mp4"}},
        {"trim", {EditorMode::Trim, {}, QString("/m/a.mp4"), reencode, std::pair{2.5, 8.0}},
         {"trim /m/a.mp4 0 2.5 8"}},
        {"trim before the length is known", {EditorMode::Trim, {}, QString("/m/a.mp4"), {}, std::nullopt}, {}},
        {"trim without a file", {EditorMode::Trim, {}, std::nullopt, {}, std::pair{0.0, 8.0}}, {}},
        {"split lossless", {EditorMode::Split, {}, QString("/m/a.mp4"), {}, {}, {10, 25}},
         {"splitClip /m/a.mp4 10,25 exact=0"}},
        {"split re-encoded", {EditorMode::Split, {}, QString("/m/a.mp4"), reencode, {}, {10}},
         {"splitClip /m/a.mp4 10 exact=1"}},
        {"split without points", {EditorMode::Split, {}, QString("/m/a.mp4")}, {}},
        {"crop: a pure turn ignores add space", {EditorMode::Crop, {"/m/a.mp4", "/m/b.mp4"}, {}, turnLeft},
         {"rotate /m/a.mp4,/m/b.mp4 Turn left"}},
        {"crop with a shape and a turn", {EditorMode::Crop, {"/m/a.mp4"}, {}, squareRight},
         {"crop /m/a.mp4 square space=1 Turn right"}},
        {"crop with a shape only", {EditorMode::Crop, {"/m/a.mp4"}, {}, phoneOnly},
         {"crop /m/a.mp4 phone space=0 no turn"}},
        {"audio join ignores mutes and music",
         {EditorMode::Join, {"/m/a.mp3", "/m/b.flac", "/m/c.m4a"}, {}, mix, {}, {}, {"/m/b.flac"}},
         {"join /m/a.mp3,/m/b.flac,/m/c.m4a video=0"}},
        {"empty join is an audio join", {EditorMode::Join, {}, {}}, {"join  video=0"}},
        {"plain video join", {EditorMode::Join, {"/m/a.mp4", "/m/b.m4a"}, {}}, {"join /m/a.mp4,/m/b.m4a video=1"}},
        {"a muted clip makes the edit join",
         {EditorMode::Join, {"/m/a.mp4", "/m/b.m4a"}, {}, {}, {}, {}, {"/m/b.m4a"}},
         {"joinClips /m/a.mp4,/m/b.m4a"}},
        {"music makes the edit join", {EditorMode::Join, {"/m/a.MKV", "/m/b.mp3"}, {}, mix},
         {"joinClips /m/a.MKV,/m/b.mp3"}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(dispatch(test.run).calls, test.calls) << test.name;
}

// The two resolutions differ on purpose, so an export that picked up the other mode's value would
// fail here.
TEST(EditorExportTest, OptionsHandedToTheQueue)
{
    EditorChoices choices;
    choices.resolution = EditResolution::P720;
    choices.joinResolution = EditResolution::P480;

    // Muting belongs to Join: a video export gets none, and the video size cap.
    const RecordingQueue video = dispatch({EditorMode::Video, {"/m/a.mp4", "/m/b.mp4"}, {}, choices, {}, {}, {"/m/b.mp4"}});
    ASSERT_TRUE(video.options);
    EXPECT_TRUE(video.options->soundtrack.mutedClips.empty());
    EXPECT_EQ(video.options->resolution, EditResolution::P720);

    // Muted paths become positions in the file list, counted from 0: /m/c.mp4 is third and gives
    // 2. /m/x.mp4 is muted but not listed, so it adds no position.
    const RecordingQueue join =
        dispatch({EditorMode::Join, {"/m/a.mp4", "/m/b.mp4", "/m/c.mp4"}, {}, choices, {}, {}, {"/m/c.mp4", "/m/x.mp4"}});
    ASSERT_TRUE(join.options);
    EXPECT_EQ(join.options->soundtrack.mutedClips, (std::set<int>{2}));
    EXPECT_EQ(join.options->resolution, EditResolution::P480);
}
