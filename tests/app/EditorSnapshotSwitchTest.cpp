// The "-editor-snapshot" switch of the real program, offscreen: the editor's pictures, the
// preview check, and the secure picker's picture. The pictures are copied to
// <build>/tests/app/screens/ for review; no pixels are compared.
#include "ProgramEnvironment.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

using namespace varnel;

namespace {

// The run itself waits several seconds for the preview and each pose; a busy machine adds more.
constexpr int kRunLimitMs = 300 * 1000;

// The names are matched exactly against the files in the output folder, and a picture's index here
// is also its index in the decoded list, so a failed comparison can name both pictures.
const QStringList kModePictures = {"1-Audio.png", "2-Video.png", "3-Trim.png",
                                   "4-Split.png", "5-Crop.png",  "6-Join.png"};

using Ended = test::ProgramEnded;

// Counts distinct colours on a grid of every second pixel in both directions, about a quarter of
// the picture: 1320 × 1000 gives 660 × 500 samples. An image that failed to decode has no rows, so
// the result is 0 and the blank check fails as well.
int colourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// The clips are made once and shared through static members, since encoding them is slow. The home
// and output folders are ordinary members, and GoogleTest builds a new fixture object for each
// test, so one test's pictures can't satisfy or spoil another's folder listing.
class EditorSnapshotSwitchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = std::make_unique<test::TempDir>();
        // 20 s at 1280 × 720 with a key frame every 2 s and a sound track.
        const auto clip = [](const QString& path) {
            return test::makeMedia({"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=20", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=20", "-c:v", "libx264", "-preset", "ultrafast", "-g",
                                    "50", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path});
        };
        // The chain stops at the first clip that can't be made and leaves the flag false. The
        // a.mp4 and a.mkv pair shares a base name on purpose of the MKV test, which must tell a
        // prepared copy from the clip beside it.
        madeClips = clip(media->file("a.mp4")) && clip(media->file("a.mkv")) && clip(media->file("b.mp4")) &&
                    clip(media->file("c.mp4"));
    }
    static void TearDownTestSuite() { media.reset(); }

    // A fatal failure here makes GoogleTest skip the test body, so missing clips are reported as
    // such and not as a broken snapshot.
    void SetUp() override { ASSERT_TRUE(madeClips); }

    Ended runProgram(const QStringList& arguments)
    {
        // The clip folder is the working folder, which is why the tests can pass bare fixture
        // names such as a.mp4.
        return test::runProgramToEnd(home, media->path(), arguments, kRunLimitMs);
    }

    // Asks ffprobe for the container's duration, printed as a bare number without key or section
    // wrapper. If the probe fails or prints nothing, the conversion gives 0, and the seek target
    // comparison then fails against 0.
    static double probedDuration(const QString& path)
    {
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", path});
        probe.waitForFinished(60000);
        return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble();
    }

    // Decodes a picture of `size` that isn't blank, and keeps a copy for review.
    static QImage checkedPicture(const QString& path, QSize size, const QString& reviewName)
    {
        const QImage image(path, "PNG");
        EXPECT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), size) << path.toStdString();
        // The threshold applies to the sampled colours, not to all pixels; a flat or nearly flat
        // window stays far below 200.
        EXPECT_GE(colourCount(image), 200) << path.toStdString() << " looks blank";
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screens");
        QDir().mkpath(folder);
        // QFile::copy refuses to overwrite, so without this removal the folder would keep the
        // picture of an earlier run.
        QFile::remove(folder + u'/' + reviewName);
        QFile::copy(path, folder + u'/' + reviewName);
        return image;
    }

    // The six pictures and the preview check of a run over `fixture`; the report's "media" is
    // checked by the caller.
    QJsonObject checkEditorRun(const QString& fixture, const QString& reviewPrefix)
    {
        const Ended ended = runProgram({"-editor-snapshot", out.path(), "-editor-fixture", fixture});
        EXPECT_EQ(ended.exitCode, 0) << ended.standardError.toStdString();

        QList<QImage> pictures;
        for (const QString& name : kModePictures)
            pictures << checkedPicture(out.file(name), {1320, 1000}, reviewPrefix + name);
        // Compares each pair once, 15 comparisons for six pictures. Two equal pictures would mean
        // that a change of mode didn't show.
        for (qsizetype i = 0; i < pictures.size(); ++i)
            for (qsizetype j = i + 1; j < pictures.size(); ++j)
                EXPECT_NE(pictures.at(i), pictures.at(j)) << kModePictures.at(i).toStdString() << " and "
                                                          << kModePictures.at(j).toStdString() << " are the same";

        const QByteArray bytes = test::readFile(out.file("preview-check.json"));
        const QJsonObject report = QJsonDocument::fromJson(bytes).object();
        // QJsonObject returns its keys sorted, so the expected list must stay in alphabetical
        // order. An added key fails here just as a lost one does.
        EXPECT_EQ(report.keys(), (QStringList{"file", "media", "phase", "playedSeconds", "seekLanded", "seekTarget"}))
            << bytes.constData();
        EXPECT_EQ(report.value("phase").toString(), "ready") << bytes.constData();
        EXPECT_EQ(report.value("file").toString(), fixture);
        const double played = report.value("playedSeconds").toDouble();
        // The window is half a second either side of 3 s of playback: a preview that stands still
        // fails the lower bound, one that runs on fails the upper.
        EXPECT_GE(played, 2.5) << bytes.constData();
        EXPECT_LE(played, 3.5) << bytes.constData();
        const double target = report.value("seekTarget").toDouble();
        // The target is 80 % of the clip, so about 16 s for these 20 s clips. The duration is
        // probed because a container's length can differ slightly from the requested one, and the
        // tolerance is just 0.05 s.
        EXPECT_NEAR(target, 0.8 * probedDuration(media->file(fixture)), 0.05) << bytes.constData();
        // Landing is measured against the target the program reported, so the two tolerances don't
        // cover for each other.
        EXPECT_NEAR(report.value("seekLanded").toDouble(), target, 0.05) << bytes.constData();
        return report;
    }

    static std::unique_ptr<test::TempDir> media;
    static bool madeClips;
    test::TempDir home;
    test::TempDir out;
};

std::unique_ptr<test::TempDir> EditorSnapshotSwitchTest::media;
bool EditorSnapshotSwitchTest::madeClips = false;

TEST_F(EditorSnapshotSwitchTest, AnMp4GivesSixPicturesAndAPreviewThatPlaysAndSeeks)
{
    const QJsonObject report = checkEditorRun("a.mp4", "editor-snapshot-mp4-");
    EXPECT_EQ(report.value("media").toString(), "a.mp4");
    // Six mode pictures plus preview-check.json; a stray file in the folder fails the test.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 7);
}

TEST_F(EditorSnapshotSwitchTest, AnMkvPlaysFromItsPreparedCopy)
{
    const QJsonObject report = checkEditorRun("a.mkv", "editor-snapshot-mkv-");
    const QString media = report.value("media").toString();
    EXPECT_TRUE(media.endsWith(".mp4")) << media.toStdString();
    // The clip folder also holds an a.mp4 with the same base name, so the suffix alone wouldn't
    // prove that the MKV's own copy was played.
    EXPECT_NE(media, "a.mp4");
}

TEST_F(EditorSnapshotSwitchTest, SecureWritesOnlyThePickerPicture)
{
    const Ended ended = runProgram({"-editor-snapshot", out.path(), "-editor-snapshot-secure", "-editor-fixture",
                                    "a.mp4", "b.mp4", "c.mp4"});
    EXPECT_EQ(ended.exitCode, 0) << ended.standardError.toStdString();
    // The exact list also rules out the mode pictures and preview-check.json, so the secure switch
    // replaces the ordinary run and doesn't add to it.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"7-Secure-files.png"});
    checkedPicture(out.file("7-Secure-files.png"), {520, 620}, "editor-snapshot-7-Secure-files.png");
}

TEST_F(EditorSnapshotSwitchTest, AnUnwritableFolderEndsWithStatusOne)
{
    // A file stands where the folder would go: nothing can be written into it.
    const QString blocked = out.file("taken");
    // Opening for writing creates the empty file; it is closed before the program starts.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const Ended ended = runProgram({"-editor-snapshot", blocked, "-editor-snapshot-secure", "-editor-fixture", "a.mp4"});
    EXPECT_EQ(ended.exitCode, 1);
    // The message has to contain the path as it was passed, so a user can tell which folder
    // failed.
    EXPECT_TRUE(ended.standardError.contains(blocked)) << ended.standardError.toStdString();
}

} // namespace
