#include "mediatools/ToolProcess.h"

#include "ToolProcessTestScripts.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using test::TempDir;
using test::writeScript;

ToolProcess::RunResult runScript(const QByteArray& body)
{
    TempDir dir;
    const QString tool = writeScript(dir, QStringLiteral("tool"), body);
    auto future = ToolProcess::run(tool, {});
    future.waitForFinished();
    return future.result();
}

TEST(ToolProcessRun, SucceedsOnExitZeroDespiteWarnings)
{
    const auto result = runScript("echo 'warning: odd stream' >&2; echo out; exit 0");
    EXPECT_TRUE(result.succeeded);
    EXPECT_TRUE(result.failureText.isEmpty());
}

struct FailureCase {
    const char* name;
    QByteArray body;
    QString expectedText;
};

class ToolProcessRunFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ToolProcessRunFailure, ReportsTheErrorTail)
{
    const auto result = runScript(GetParam().body);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.failureText, GetParam().expectedText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolProcessRunFailure,
    ::testing::Values(
        FailureCase{"LastThreeHundredBytes",
                    "head -c 999 /dev/zero | tr '\\0' x >&2; printf '\\n' >&2; exit 1",
                    QString(299, u'x') + u'\n'},
        FailureCase{"SilentFailureIsEmpty", "exit 2", QString()},
        FailureCase{"CutInsideCharacter",
                    "printf '\\303\\251' >&2; head -c 299 /dev/zero | tr '\\0' a >&2; exit 3",
                    QStringLiteral("exit 3")},
        // Several megabytes of error output must neither stall the child nor be kept whole.
        FailureCase{"LongLogDoesNotStall",
                    "head -c 4000000 /dev/zero | tr '\\0' y >&2; head -c 4000000 /dev/zero; printf 'end' >&2; exit 4",
                    QString(297, u'y') + QStringLiteral("end")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolProcessRun, MissingToolFailsWithLaunchError)
{
    auto future = ToolProcess::run(QStringLiteral("/nonexistent/tool"), {});
    future.waitForFinished();
    EXPECT_FALSE(future.result().succeeded);
    EXPECT_FALSE(future.result().failureText.isEmpty());
}

TEST(ToolProcessCapture, OutputOnlyOnSuccess)
{
    TempDir dir;
    const QString empty = writeScript(dir, QStringLiteral("empty"), "exit 0");
    const QString half = writeScript(dir, QStringLiteral("half"), "printf '{\"format\":'; exit 1");
    const QString noisy = writeScript(dir, QStringLiteral("noisy"),
                                      "head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero; exit 0");

    auto emptyResult = ToolProcess::capture(empty, {}, ToolPriority::utility);
    auto halfResult = ToolProcess::capture(half, {}, ToolPriority::userInitiated);
    auto halfAnyExit = ToolProcess::capture(half, {}, ToolPriority::userInitiated, ToolProcess::ExitRule::anyExit);
    auto noisyResult = ToolProcess::capture(noisy, {}, ToolPriority::utility);
    auto missing = ToolProcess::capture(QStringLiteral("/nonexistent/tool"), {}, ToolPriority::utility);

    ASSERT_TRUE(emptyResult.result().has_value());
    EXPECT_TRUE(emptyResult.result()->isEmpty());
    EXPECT_FALSE(halfResult.result().has_value());
    ASSERT_TRUE(halfAnyExit.result().has_value());
    EXPECT_EQ(*halfAnyExit.result(), QByteArray("{\"format\":"));
    ASSERT_TRUE(noisyResult.result().has_value());
    EXPECT_EQ(noisyResult.result()->size(), 3'000'000);
    EXPECT_FALSE(missing.result().has_value());
}

TEST(ToolProcessCapture, ArgumentsReachTheChildUnchanged)
{
    TempDir dir;
    const QString echo = writeScript(dir, QStringLiteral("echo args"), "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    const QStringList arguments{QStringLiteral("a b \"c\" 'd'; rm -rf /tmp/nothing"), QStringLiteral("$HOME *"),
                                QStringLiteral("Ünïcødé file.mp3")};
    auto future = ToolProcess::capture(echo, arguments, ToolPriority::userInitiated);
    ASSERT_TRUE(future.result().has_value());
    QString expected;
    for (const QString& argument : arguments)
        expected += u'[' + argument + u']';
    EXPECT_EQ(QString::fromUtf8(*future.result()), expected);
}

} // namespace
} // namespace varnel
