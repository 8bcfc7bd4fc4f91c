/*
 * Puts shell scripts in the place of ffmpeg and ffprobe and checks which of them ToolProbe::run
 * accepts. A table of scripts covers what a tool may print and how it may exit; each script's
 * report is compared with the expected version line, or has to be missing. The remaining tests run
 * the ffprobe in /usr/bin, which must be installed, and tools that are absent or don't exit.
 */
#include "mediatools/ToolProbe.h"

#include "ToolProcessTestScripts.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

struct ProbeCase {
    const char* name;
    QByteArray body;
    const char* toolName;
    // Without a value the probe has to refuse the tool. A value is the whole version line, with
    // blank lines before it gone and its letter case kept.
    std::optional<QString> expectedVersion;
};

class ToolProbeAnswer : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ToolProbeAnswer, ChecksTheFirstLine)
{
    test::TempDir dir;
    const QString tool = test::writeScript(dir, QStringLiteral("tool"), GetParam().body);
    const auto report = ToolProbe::run(tool, QString::fromLatin1(GetParam().toolName));
    ASSERT_EQ(report.has_value(), GetParam().expectedVersion.has_value());
    if (report) {
        EXPECT_EQ(report->version, *GetParam().expectedVersion);
        EXPECT_EQ(report->url, tool);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolProbeAnswer,
    ::testing::Values(
        ProbeCase{"Matching", "echo 'ffmpeg version 6.0 Copyright'; echo more", "ffmpeg",
                  QStringLiteral("ffmpeg version 6.0 Copyright")},
        ProbeCase{"LeadingBlankLinesAndCase", "printf '\\n\\nFFprobe Version 7\\n'", "ffprobe",
                  QStringLiteral("FFprobe Version 7")},
        ProbeCase{"OtherTool", "echo 'ffprobe version 6.0'", "ffmpeg", std::nullopt},
        ProbeCase{"NonZeroExit", "echo 'ffmpeg version 6.0'; exit 1", "ffmpeg", std::nullopt},
        ProbeCase{"InvalidUtf8", "printf 'ffmpeg version \\377\\n'", "ffmpeg", std::nullopt},
        ProbeCase{"NoOutput", "exit 0", "ffmpeg", std::nullopt},
        ProbeCase{"ErrorOutputIgnored", "echo 'ffmpeg version 1' >&2", "ffmpeg", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolProbe, RealFfprobeAnswers)
{
    const auto report = ToolProbe::run(QStringLiteral("/usr/bin/ffprobe"), QStringLiteral("ffprobe"));
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->version.startsWith(QLatin1String("ffprobe version")));
}

TEST(ToolProbe, MissingOrHangingToolAnswersNothing)
{
    test::TempDir dir;
    EXPECT_FALSE(ToolProbe::run(dir.file(QStringLiteral("absent")), QStringLiteral("ffmpeg")));
    // The version line by itself would pass, so it is the missing exit that has to make the probe
    // give up, well before the sleep is over.
    const QString hanging = test::writeScript(dir, QStringLiteral("hang"), "echo 'ffmpeg version 1'; exec sleep 60");
    EXPECT_FALSE(ToolProbe::run(hanging, QStringLiteral("ffmpeg")));
}

} // namespace
} // namespace varnel
