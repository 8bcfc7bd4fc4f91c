// The queue's jobs on a disk that fills while ffmpeg writes. ffmpeg 5.1 may exit with status 0
// and leave its output cut or empty; the job must fail with "No space left on device", and
// neither the output nor its temporary file may stay.
#include "convert/ConvertModel.h"
#include "convert/PartialOutputs.h"

#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using Kind = ConvertJob::State::Kind;

namespace {

// One kind of job: the media it needs and the call that queues it. The same call is used for the
// run with room and for each run on the filling disk.
struct JobCase {
    const char* name;
    QStringList sources; // generated into the disk's folder: name, then the ffmpeg arguments
    std::function<void(ConvertModel&, const QStringList& sources)> enqueue;
};

class FullDiskConvertTest : public ::testing::TestWithParam<JobCase> {
protected:
    // Waits until the model is idle and each listed job has ended, whether well or badly. An empty
    // list does not count as settled, or the wait could end before anything was queued.
    bool settle(ConvertModel& model)
    {
        return test::waitFor(
            [&] {
                // A join probes its parts before its job is queued.
                return !model.isRunning() && model.probingOperations() == 0 && !model.jobs().isEmpty()
                    && std::none_of(model.jobs().begin(), model.jobs().end(), [](const ConvertJob& j) {
                    return j.state.is(Kind::Waiting) || j.state.is(Kind::Running);
                });
            },
            120000);
    }
};

const QString kTone = QStringLiteral("sine=frequency=440:duration=2");
const QString kPicture = QStringLiteral("testsrc=size=160x120:rate=25:duration=2");

TEST_P(FullDiskConvertTest, TheJobFailsWithTheReasonAndLeavesNoOutput)
{
    test::TempDir media;
    QStringList made;
    const QStringList& sources = GetParam().sources;
    for (const QString& name : sources) {
        const QString path = media.file(name);
        const QStringList audio{"-f", "lavfi", "-i", kTone};
        // At 25 frames per second, -g 10 puts a keyframe at least every 10 / 25 = 0.4 seconds, so
        // the trim case, which starts at 0.4, finds one there to cut at.
        const QStringList arguments = name.endsWith(QLatin1String(".mp4"))
            ? QStringList{"-f", "lavfi", "-i", kPicture} + audio
                + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "10", "-c:a", "aac", "-shortest", path}
            : audio + QStringList{"-c:a", "libmp3lame", path};
        ASSERT_TRUE(test::makeMedia(arguments));
        made.append(path);
    }
    test::SmallDisk disk;
    // A machine that cannot mount the small disk skips the test instead of failing it.
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    test::TempDir work;
    auto services = ConvertModel::Services::real();
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    services.provideFFmpeg = [ffmpeg](ConvertModel::Services::ToolDone done) { done(ffmpeg, {}); };
    // The join folder lies in a separate temporary directory, outside the small disk.
    services.joinFolder = [&work](QString*) { return work.file("Olvex Varnel Join"); };
    services.notePartial = {};
    services.forgetPartial = {};
    ConvertModel model(services);

    QStringList onDisk;
    for (const QString& path : made) {
        onDisk.append(disk.file(QFileInfo(path).fileName()));
        ASSERT_TRUE(QFile::copy(path, onDisk.last()));
    }
    // The sources' bytes are kept as hex, to show after each failure that a job changed none of
    // them.
    QStringList originals;
    for (const QString& path : onDisk)
        originals.append(QString::fromLatin1(test::readFile(path).toHex()));
    // Hidden files are listed as well, so a temporary with a leading dot is noticed. The file
    // .filling is left out because it is not a product of the jobs. entryList() sorts by name, so
    // two lists can be compared directly.
    const auto entries = [&] {
        QStringList names = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral(".filling"));
        return names;
    };
    // Taken before the first job: this is the state the folder must return to.
    const QStringList sourceNames = entries();

    // With room the job succeeds: its output's size is what each level is cut from.
    GetParam().enqueue(model, onDisk);
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(model.jobs().size(), 1);
    const ConvertJob whole = model.jobs().first();
    ASSERT_TRUE(whole.state.is(Kind::Done)) << whole.state.text.toStdString();
    const qint64 outputBytes = QFileInfo(whole.output).size();
    // The good output has to go, or it would take up room and show up as a leftover in the runs
    // below.
    ASSERT_TRUE(QFile::remove(whole.output));
    // Empties the list, so that the next run again finds exactly one job and settle() does not
    // stop at the finished one.
    model.clearFinished();

    for (const test::SmallDisk::Level& level : test::SmallDisk::levelsFor(outputBytes)) {
        SCOPED_TRACE(level.name);
        // Set anew for each level, before the job is queued, since the run before may have changed
        // the free space.
        ASSERT_TRUE(disk.leaveFree(level.freeBytes));
        GetParam().enqueue(model, onDisk);
        ASSERT_TRUE(settle(model));
        ASSERT_EQ(model.jobs().size(), 1);
        const ConvertJob job = model.jobs().first();
        // The state is what counts here: an exit status of 0 with a cut file must not end as done.
        EXPECT_TRUE(job.state.is(Kind::Failed)) << "a cut output was taken as " << job.output.toStdString();
        EXPECT_TRUE(job.state.text.contains(QLatin1String("No space left on device"))) << job.state.text.toStdString();
        // The temporary is deleted on a worker.
        EXPECT_TRUE(test::waitFor([&] { return entries() == sourceNames; })) << "an output or its temporary file stays";
        for (qsizetype i = 0; i < onDisk.size(); ++i)
            EXPECT_EQ(QString::fromLatin1(test::readFile(onDisk[i]).toHex()), originals[i]);
        model.clearFinished();
    }
}

// The three cases cover re-encoding, a trim from 0.4 to 2.0 seconds and a join of two files. The
// last lambda puts the case's name into the test name in place of an index.
INSTANTIATE_TEST_SUITE_P(
    Jobs, FullDiskConvertTest,
    ::testing::Values(
        JobCase{"Conversion", {"tone.mp3"},
                [](ConvertModel& model, const QStringList& sources) { model.convertAudio(sources, AudioConvertFormat::M4a); }},
        JobCase{"LosslessTrim", {"clip.mp4"},
                [](ConvertModel& model, const QStringList& sources) { model.trim(sources.first(), true, 0.4, 2.0); }},
        JobCase{"Join", {"one.mp3", "two.mp3"},
                [](ConvertModel& model, const QStringList& sources) { model.join(sources, false); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
