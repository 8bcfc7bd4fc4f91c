// The poses the snapshot run puts the editor in before each picture, the picture names and the
// preview phase as the check writes it.
#include "editor/EditorModel.h"
#include "editor/EditorPreview.h"
#include "editor/EditorSnapshotRun.h"
#include "EditorViewsFixture.h"
#include "platform/media/TestPlayer.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace varnel;

namespace {

// A model over one clip of `duration` seconds with a key frame every 5 s, and a preview over a
// TestPlayer, so every seek the pose asks for is recorded.
struct PoseFixture {
    explicit PoseFixture(double duration)
        : model(modelServices(duration))
        , preview(test::testPreviewServices(&player))
    {
        model.addFiles({QStringLiteral("/m/clip.mp4")});
        preview.load(QStringLiteral("/m/clip.mp4"), duration);
    }

    EditorModel::Services modelServices(double duration)
    {
        EditorModel::Services s;
        s.fileSize = [](const QString&, auto done) { done(std::int64_t{1000}); };
        s.mediaFacts = [duration](const QString&, EditorModel::Services::FactsDone done) {
            done(duration, PictureSize{1280, 720});
        };
        s.tagDuration = [](const QString&, EditorModel::Services::DurationDone done) { done(std::nullopt); };
        s.probeSource = [](const QString&, EditorModel::Services::SourceDone done) { done(std::nullopt); };
        s.readKeyframes = [duration](const QString&, EditorModel::Services::KeyframesDone done) {
            QList<double> keyframes;
            for (double t = 0; t < duration; t += 5)
                keyframes << t;
            done(keyframes);
        };
        s.listFolders = [](const QStringList&, EditorModel::Services::FilesDone done) { done({}); };
        return s;
    }

    media::TestPlayer* player = nullptr;
    EditorModel model;
    EditorPreview preview;
};

struct PoseCase {
    EditorMode mode;
    EditorModel::TrimRange trim;
    QList<double> cuts;
    double time;
};

} // namespace

TEST(EditorSnapshotRunTest, PosesAHundredSecondClipForEachMode)
{
    // Only Trim changes the range (the whole clip once its length is known); only Split the
    // points, and the point already there goes.
    const std::vector<PoseCase> cases = {
        {EditorMode::Audio, {0, 100}, {50}, 40}, {EditorMode::Video, {0, 100}, {50}, 40},
        {EditorMode::Trim, {20, 70}, {50}, 20},  {EditorMode::Split, {0, 100}, {30, 65}, 30},
        {EditorMode::Crop, {0, 100}, {50}, 40},  {EditorMode::Join, {0, 100}, {50}, 40},
    };
    for (const PoseCase& c : cases) {
        SCOPED_TRACE(EditorModes::rawValue(c.mode).toStdString());
        PoseFixture fixture(100);
        ASSERT_EQ(fixture.model.currentInfo().duration, 100);
        ASSERT_TRUE(fixture.model.addSplit(50));
        fixture.model.setMode(c.mode);

        poseEditor(c.mode, fixture.model, fixture.preview);

        EXPECT_EQ(fixture.model.trim(), std::optional(c.trim));
        EXPECT_EQ(fixture.model.cuts(), c.cuts);
        EXPECT_DOUBLE_EQ(fixture.preview.elapsed(), c.time);
        ASSERT_FALSE(fixture.player->seeks().empty());
        EXPECT_DOUBLE_EQ(fixture.player->seeks().back(), c.time);
    }
}

TEST(EditorSnapshotRunTest, AClipOfUnknownLengthIsPosedAtZero)
{
    for (const EditorMode mode : {EditorMode::Trim, EditorMode::Split, EditorMode::Crop}) {
        SCOPED_TRACE(EditorModes::rawValue(mode).toStdString());
        PoseFixture fixture(0);
        fixture.model.setMode(mode);
        poseEditor(mode, fixture.model, fixture.preview);
        if (mode == EditorMode::Trim) {
            EXPECT_EQ(fixture.model.trim(), (EditorModel::TrimRange{0, 0}));
        }
        EXPECT_TRUE(fixture.model.cuts().isEmpty()) << "the split rules refuse points on a clip of no length";
        EXPECT_EQ(fixture.preview.elapsed(), 0);
        ASSERT_FALSE(fixture.player->seeks().empty());
        EXPECT_EQ(fixture.player->seeks().back(), 0);
    }
}

TEST(EditorSnapshotRunTest, NamesAndPhaseTexts)
{
    QStringList names;
    for (const EditorMode mode : EditorModes::kAll)
        names << snapshotPictureName(mode);
    EXPECT_EQ(names, (QStringList{"1-Audio.png", "2-Video.png", "3-Trim.png", "4-Split.png", "5-Crop.png", "6-Join.png"}));

    EXPECT_EQ(previewPhaseText(EditorPreviewPhase::empty()), "empty");
    EXPECT_EQ(previewPhaseText(EditorPreviewPhase::ready()), "ready");
    EXPECT_EQ(previewPhaseText(EditorPreviewPhase::preparing(-1)), "preparing(-1.0)");
    EXPECT_EQ(previewPhaseText(EditorPreviewPhase::preparing(0.25)), "preparing(0.25)");
    EXPECT_EQ(previewPhaseText(EditorPreviewPhase::unavailable("No way")), "unavailable(\"No way\")");
}

// A player that takes a while to start must not eat into the three seconds of play: they count
// from the moment the preview's position first moves.
TEST(EditorSnapshotRunTest, PreviewCheckCountsPlayFromWhenThePreviewMoves)
{
    test::TempDir dir;
    PoseFixture fixture(100);
    const QString reportPath = dir.file("preview-check.json");
    bool written = false;
    runPreviewCheck(fixture.model, fixture.preview, reportPath, [&written](bool ok) { written = ok; });
    ASSERT_NE(fixture.player->rate(), 0);

    // The player holds still for longer than the play time itself: nothing is measured yet.
    QTest::qWait(4500);
    EXPECT_NE(fixture.player->rate(), 0) << "paused before it ever played";
    EXPECT_FALSE(written);

    fixture.player->advance(0.25); // one tick of the player's clock
    ASSERT_TRUE(test::waitFor([&] { return fixture.preview.elapsed() == 0.25; }));
    fixture.player->advance(3.0);
    ASSERT_TRUE(test::waitFor([&] { return written; }));
    const QJsonObject report = QJsonDocument::fromJson(test::readFile(reportPath)).object();
    EXPECT_EQ(report.value("playedSeconds").toDouble(), 3.0);
}
