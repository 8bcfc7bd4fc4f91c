#include "mediatools/FFmpegRunner.h"
#include "mediatools/ToolChildren.h"
#include "mediatools/ToolProcess.h"

#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace varnel;

namespace {

// A fake tool that writes its pid to `pidFile` (whole, by rename) and then runs until killed,
// SIGTERM ignored.
QString stubbornTool(const test::TempDir& dir, const QString& name, const QString& pidFile)
{
    return test::writeScript(dir.path(), name, QStringLiteral(R"(
trap '' TERM
echo $$ > "%1.tmp"; mv "%1.tmp" "%1"
while true; do sleep 0.05; done
)").arg(pidFile));
}

qint64 pidIn(const QString& file)
{
    return QString::fromUtf8(test::readFile(file)).trimmed().toLongLong();
}

} // namespace

// Quitting the application (the main loop ends and emits aboutToQuit) kills the tool children
// still running: a conversion started without a context and a short job on a worker.
TEST(ToolChildrenTest, ChildrenStillRunningAreKilledWhenTheApplicationQuits)
{
    test::TempDir dir;
    const QString conversionPid = dir.file(QStringLiteral("conversion.pid"));
    const QString jobPid = dir.file(QStringLiteral("job.pid"));

    std::optional<FFmpegRunner::Outcome> outcome;
    FFmpegRunner::run(stubbornTool(dir, QStringLiteral("fake-ffmpeg"), conversionPid), {QStringLiteral("out.mp4")}, 0, {},
                      [&](const FFmpegRunner::Outcome& o) { outcome = o; });
    auto job = ToolProcess::capture(stubbornTool(dir, QStringLiteral("fake-ffprobe"), jobPid), {}, ToolPriority::utility,
                                    ToolProcess::ExitRule::requireSuccess, {std::chrono::minutes(10), {}});
    ASSERT_TRUE(test::waitFor([&] { return QFileInfo::exists(conversionPid) && QFileInfo::exists(jobPid); }));
    // A child writes its pid file before its owner lists it for the quit-time kill.
    ASSERT_TRUE(test::waitFor([&] {
        return tool_children::isListed(pidIn(conversionPid)) && tool_children::isListed(pidIn(jobPid));
    }));

    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();

    EXPECT_FALSE(job.result()); // the worker's wait ended with the kill
    EXPECT_TRUE(test::waitFor([&] { return outcome.has_value(); }));
    EXPECT_TRUE(test::waitFor([&] { return test::processEnded(pidIn(conversionPid)) && test::processEnded(pidIn(jobPid)); }));
}
