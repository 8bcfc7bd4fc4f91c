/*
 * Generates small media files and checks what the editor model reports about them: length, byte
 * count, picture size and key frames. The suite makes the clips once in a shared temporary folder.
 * A test hands paths to a model, then waits until three lookups hold an entry for each listed
 * file, since the answers may arrive after addFiles returns. One test runs with the default
 * services, the other with one service emptied.
 */
#include "editor/EditorModel.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace varnel;

namespace {

// Clips made once for the suite: key frames every 2 s, the same turned a quarter, a Matroska
// file and an MP3.
class EditorClipFactsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new test::TempDir;
        const QStringList picture{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=6", "-f", "lavfi",
                                  "-i", "sine=duration=6"};
        // The order matters: the turned clip is copied from a.mp4, and && stops at the first
        // failure. With 25 frames a second, -g 50 puts a key frame every 50 / 25 = 2 s, and
        // -sc_threshold 0 keeps scene changes from adding more.
        made = test::makeMedia(picture + QStringList{"-c:v", "mpeg4", "-g", "50", "-sc_threshold", "0", "-c:a", "aac", "-shortest",
                                                      dir->file("a.mp4")})
            && test::makeMedia({"-i", dir->file("a.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                                dir->file("b turned.mp4")})
            && test::makeMedia({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=4", "-c:v", "mpeg4",
                                dir->file("c.mkv")})
            && test::makeMedia({"-f", "lavfi", "-i", "sine=duration=3", dir->file("d.mp3")});
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    // Every loader of every file has ended: facts, the probe and the key frames.
    static bool loaded(const EditorModel& model)
    {
        // Looks for an entry, not for its content, so a file whose key frame list is empty still
        // counts as loaded.
        for (const QString& file : model.files()) {
            if (!model.info().contains(file) || !model.sources().contains(file) || !model.keyframes().contains(file))
                return false;
        }
        return true;
    }

    static inline test::TempDir* dir = nullptr;
    static inline bool made = false;
};

TEST_F(EditorClipFactsTest, RealToolsMeasureEveryKindOfClip)
{
    ASSERT_TRUE(made);
    EditorModel model;
    // d.mp3 goes in first, yet the trim check below expects the 6 s of a.mp4, so the model has to
    // sort the files by name.
    model.addFiles({dir->file("d.mp3"), dir->file("c.mkv"), dir->file("b turned.mp4"), dir->file("a.mp4")});
    ASSERT_TRUE(test::waitFor([&] { return loaded(model); }));

    const struct {
        const char* file;
        double duration;
        PictureSize size;
        QList<double> keyframes;
    } cases[] = {
        {"a.mp4", 6, {320, 240}, {0, 2, 4}},
        {"b turned.mp4", 6, {240, 320}, {0, 2, 4}},
        {"c.mkv", 4, {640, 360}, {}},
        {"d.mp3", 3, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir->file(c.file);
        const EditorClipInfo info = model.info().value(path);
        EXPECT_NEAR(info.duration, c.duration, 0.1);
        EXPECT_EQ(info.bytes, QFileInfo(path).size());
        EXPECT_EQ(info.size, c.size);
        EXPECT_EQ(model.sources().value(path).size, c.size);
        // An empty list in the table means "not compared here": c.mkv is left open, and d.mp3 is
        // checked after the loop.
        if (!c.keyframes.isEmpty()) {
            // Stops on a different count, so at(i) below stays in range.
            ASSERT_EQ(model.keyframes().value(path).size(), c.keyframes.size());
            for (qsizetype i = 0; i < c.keyframes.size(); ++i)
                EXPECT_NEAR(model.keyframes().value(path).at(i), c.keyframes.at(i), 0.05);
        }
    }
    EXPECT_TRUE(model.keyframes().value(dir->file("d.mp3")).isEmpty());
    // The first listed file got its trim range once its length was known.
    ASSERT_TRUE(model.trim().has_value());
    EXPECT_EQ(model.trim()->first, 0);
    EXPECT_NEAR(model.trim()->second, 6, 0.1);
}

// Without the media framework's facts: the tags give the length and the probe the picture,
// turned as it is shown.
TEST_F(EditorClipFactsTest, ProbeAloneShowsATurnedClipOnItsSide)
{
    ASSERT_TRUE(made);
    EditorModel::Services services = EditorModel::Services::system();
    // Emptied before the model is built, because the constructor is what takes the services.
    services.mediaFacts = {};
    EditorModel model(services);
    model.addFiles({dir->file("b turned.mp4")});
    ASSERT_TRUE(test::waitFor([&] { return loaded(model); }));
    const EditorClipInfo info = model.currentInfo();
    EXPECT_NEAR(info.duration, 6, 0.1);
    EXPECT_EQ(info.size, (PictureSize{240, 320}));
}

} // namespace
