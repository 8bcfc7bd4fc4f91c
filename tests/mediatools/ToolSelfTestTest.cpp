/*
 * Runs runToolSelfTest and compares its status and the lines it prints with the expected report.
 * In most tests the fixture supplies a loopback server, the pinned builds and an empty managed
 * folder, all handed over in a LocateContext. The last test takes the context from the environment
 * instead, with the data folder redirected. The probe cache is cleared after each run, so that no
 * answer is carried over into the next one.
 */
#include "mediatools/ToolSelfTest.h"

#include "ToolServerFixture.h"
#include "mediatools/ToolProvisioning.h"

#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

struct SelfTestRun {
    // Starts as neither 0 (passed) nor 1 (failed), so a status that was never set can't be taken
    // for a result.
    int status = -1;
    QStringList lines;
};

SelfTestRun selfTest(const ToolInstaller::LocateContext& where)
{
    QString text;
    QTextStream out(&text);
    SelfTestRun run;
    run.status = runToolSelfTest(where, out);
    // Empty lines are dropped, so the indexes used in the tests count only lines with text.
    run.lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ToolProvisioning::clearProbeCache();
    return run;
}

// The pattern has to cover the whole line. Literal parts that may hold special characters are
// escaped by the caller.
bool matches(const QString& line, const QString& pattern)
{
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(line).hasMatch();
}

} // namespace

TEST(ToolSelfTest, PassesWhenBothPinnedBuildsInstallAndRun)
{
    test::ToolServerFixture fixture;
    fixture.publishGoodBuild(QStringLiteral("ffmpeg"));
    fixture.publishGoodBuild(QStringLiteral("ffprobe"));
    // /usr/bin is offered as a system folder, but the managed-only argument switches it off, so
    // both tools have to be downloaded.
    auto where = fixture.context({QStringLiteral("/usr/bin")});
    where.launchArguments = {QStringLiteral("-toolsetup-test"), QStringLiteral("-tools-managed-only")};

    const SelfTestRun run = selfTest(where);
    EXPECT_EQ(run.status, 0);
    // Three lines of heading, four for each of the two tools and one for the result: 3 + 2 * 4 + 1
    // = 12.
    ASSERT_EQ(run.lines.size(), 12) << run.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.lines[0], QStringLiteral("VARNEL-TOOLS architecture: amd64"));
    EXPECT_EQ(run.lines[1], QStringLiteral("VARNEL-TOOLS managed bin: ") + fixture.binDirectory());
    EXPECT_EQ(run.lines[2], QStringLiteral("VARNEL-TOOLS ignoring system copies: true"));
    int index = 3;
    for (const QString& tool : {QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")}) {
        const QString head = QStringLiteral("VARNEL-TOOLS ") + tool + QStringLiteral(": ");
        EXPECT_EQ(run.lines[index++], head + QStringLiteral("downloading from ") + fixture.server().url("/builds/" + tool + ".zip").toString());
        const QString transfer = run.lines[index++];
        EXPECT_TRUE(matches(transfer, QRegularExpression::escape(head) + QStringLiteral("transfer done in \\d+\\.\\ds"))) << transfer.toStdString();
        const QString ok = run.lines[index++];
        EXPECT_TRUE(matches(ok, QRegularExpression::escape(head) + QStringLiteral("OK in \\d+\\.\\ds — ") + tool + QStringLiteral(" version .*")))
            << ok.toStdString();
        // "OK in" counts verification and placement too: never less than the transfer.
        const double transferSeconds = transfer.section(QLatin1Char(' '), -1).chopped(1).toDouble();
        // Both times are cut out of the text. "transfer done in 1.2s" gives its last word without
        // the s, 1.2; "OK in 1.4s — ffmpeg version" gives what lies between "OK in " and the next
        // s, 1.4.
        const double okSeconds = ok.section(QStringLiteral("OK in "), 1).section(QLatin1Char('s'), 0, 0).toDouble();
        EXPECT_GE(okSeconds, transferSeconds);
        EXPECT_EQ(run.lines[index++], head + QStringLiteral("10000000 bytes at ") + fixture.binDirectory() + QLatin1Char('/') + tool);
    }
    EXPECT_EQ(run.lines[index], QStringLiteral("VARNEL-TOOLS RESULT: PASS"));
}

TEST(ToolSelfTest, FailsWithoutABuildForThisMachineButTriesEveryTool)
{
    test::ToolServerFixture fixture;
    // Nothing is published yet, so neither tool has a pin. The copies in /usr/bin don't help: the
    // self-test is about the download.
    SelfTestRun none = selfTest(fixture.context({QStringLiteral("/usr/bin")}));
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.lines.mid(2), (QStringList{"VARNEL-TOOLS ignoring system copies: false",
                                              "VARNEL-TOOLS ffmpeg: FAIL — no download URL",
                                              "VARNEL-TOOLS ffprobe: FAIL — no download URL", "VARNEL-TOOLS RESULT: FAIL"}));

    // ffmpeg fails (a corrupt archive), ffprobe is still installed and reported.
    fixture.publish(QStringLiteral("ffmpeg"), "<html>", std::nullopt, QString(64, QLatin1Char('f')));
    fixture.publishGoodBuild(QStringLiteral("ffprobe"));
    // The ffmpeg pin has the true size of the six bytes served but a foreign digest, so the
    // checksum is what stops it.
    const SelfTestRun mixed = selfTest(fixture.context());
    EXPECT_EQ(mixed.status, 1);
    EXPECT_TRUE(mixed.lines.contains(QStringLiteral(
        "VARNEL-TOOLS ffmpeg: FAIL — The download didn't match the expected build (checksum) — not installed.")));
    EXPECT_TRUE(mixed.lines.filter(QStringLiteral("VARNEL-TOOLS ffprobe: OK in ")).size() == 1);
    EXPECT_EQ(mixed.lines.last(), QStringLiteral("VARNEL-TOOLS RESULT: FAIL"));
}

TEST(ToolSelfTest, TheShippedCatalogHasNoBuildForThisMachine)
{
    test::TempDir home;
    // Has to be set before current() is called, so that the managed folder lies inside the test's
    // own directory.
    test::ScopedEnv env("XDG_DATA_HOME", home.path());
    auto where = ToolInstaller::LocateContext::current();
    const SelfTestRun run = selfTest(where);
    EXPECT_EQ(run.status, 1);
    // value() gives an empty string if the line is missing, so a short report fails the check
    // instead of reading past the end.
    EXPECT_EQ(run.lines.value(1), QStringLiteral("VARNEL-TOOLS managed bin: ") + home.path() + QStringLiteral("/Olvex Varnel/bin"));
    EXPECT_EQ(run.lines.last(), QStringLiteral("VARNEL-TOOLS RESULT: FAIL"));
}
