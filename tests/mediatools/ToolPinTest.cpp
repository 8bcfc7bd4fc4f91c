/*
 * Covers both halves of ToolPin. matches decides whether the pin file beside a tool names a given
 * build, and place puts a downloaded executable and its pin into the tool folder. Placement stages
 * the new copy under a ".new" name and checks it before the old one is replaced, so the tests look
 * at the folder after success, after a failed check and after a missing source. In the failure
 * cases the former state must survive and no staged file may remain.
 */
#include "mediatools/ToolPin.h"

#include "ToolProcessTestScripts.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// The letters matter: the UpperCase case turns them into capitals, which a digest of digits alone
// would not show.
const QString kDigest = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// The address is never contacted, since these tests work on files already on disk; it is the
// digest that matches compares and place writes.
ToolCatalog::PinnedBuild build(const QString& digest = kDigest)
{
    return {QStringLiteral("9.0.2"), QUrl(QStringLiteral("https://example.invalid/ffmpeg.zip")), digest, 123};
}

struct PinCase {
    const char* name;
    std::optional<QByteArray> pinFile; // nothing: no pin file
    bool withBuild;
    bool expected;
};

class ToolPinMatch : public ::testing::TestWithParam<PinCase> {};

// Blanks and line breaks around the digest are ignored, but the rest is compared exactly, so
// capitals do not match. A missing file or a missing build is a plain no. The extra byte 0xff in
// the last case is not valid UTF-8 and is not trimmed away, so the pin is refused although it
// begins with the right digest.
TEST_P(ToolPinMatch, ComparesTheTrimmedDigest)
{
    test::TempDir dir;
    if (GetParam().pinFile)
        dir.write(QStringLiteral("ffmpeg.pin"), *GetParam().pinFile);
    const auto pinned = GetParam().withBuild ? std::optional(build()) : std::nullopt;
    EXPECT_EQ(ToolPin::matches(QStringLiteral("ffmpeg"), dir.path(), pinned), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToolPinMatch,
    ::testing::Values(PinCase{"Exact", kDigest.toUtf8(), true, true},
                      PinCase{"TrailingLineBreakAndSpaces", kDigest.toUtf8() + "\n  ", true, true},
                      PinCase{"UpperCase", kDigest.toUpper().toUtf8(), true, false},
                      PinCase{"OtherBuild", QByteArray(64, 'f'), true, false},
                      PinCase{"NoBuild", kDigest.toUtf8(), false, false},
                      PinCase{"NoPinFile", std::nullopt, true, false},
                      PinCase{"NotUtf8", kDigest.toUtf8() + "\xff", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Keeps the download and the tool folder in separate temporary directories, so a test can tell
// what place did to each of them.
class ToolPinPlace : public ::testing::Test {
protected:
    QString source(const QByteArray& body) { return test::writeScript(m_sources, QStringLiteral("download"), body); }
    QString folder() const { return m_folder.path(); }
    // Gives an empty array for a file that cannot be opened, so a missing file fails the content
    // checks instead of stopping the test.
    QByteArray read(const QString& name) const
    {
        QFile file(m_folder.file(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    const ManagedTool m_tool = *ManagedTool::named(QStringLiteral("ffmpeg"));
    test::TempDir m_sources;
    test::TempDir m_folder;
};

TEST_F(ToolPinPlace, ReplacesTheExecutableAndWritesThePinLast)
{
    test::writeScript(m_folder, QStringLiteral("ffmpeg"), "echo 'ffmpeg version old'");
    m_folder.write(QStringLiteral("ffmpeg.pin"), QByteArray(64, 'a'));
    // A staged copy left by an earlier run must be overwritten, not taken for the new one or
    // treated as an obstacle.
    m_folder.write(QStringLiteral("ffmpeg.new"), "stale staged copy of an interrupted run");

    const QString download = source("echo 'ffmpeg version 9.0.2'");
    const auto error = ToolPin::place(download, QStringLiteral("ffmpeg"), folder(), build(), m_tool);

    ASSERT_FALSE(error.has_value()) << error->description().toStdString();
    EXPECT_TRUE(read(QStringLiteral("ffmpeg")).contains("version 9.0.2"));
    EXPECT_EQ(read(QStringLiteral("ffmpeg.pin")), kDigest.toUtf8());
    // The mask 0x7077 keeps the owner, group and other bits and drops the 0x0700 ones, in which Qt
    // reports the rights of the current user. What remains must be rwxr-xr-x.
    EXPECT_EQ(QFileInfo(m_folder.file(QStringLiteral("ffmpeg"))).permissions() & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                  | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    EXPECT_FALSE(QFile::exists(m_folder.file(QStringLiteral("ffmpeg.new"))));
    // The download is copied, not moved, so removing it is left to the caller.
    EXPECT_TRUE(QFile::exists(download));
    EXPECT_TRUE(ToolPin::matches(QStringLiteral("ffmpeg"), folder(), build()));
}

// The old executable and its old pin must stay together: a new pin beside the old copy would make
// matches vouch for the wrong file.
TEST_F(ToolPinPlace, FailedVerificationLeavesTheOldCopy)
{
    test::writeScript(m_folder, QStringLiteral("ffmpeg"), "echo 'ffmpeg version old'");
    m_folder.write(QStringLiteral("ffmpeg.pin"), QByteArray(64, 'a'));

    // This script starts and exits normally, so what gives it away is its output, which does not
    // report an ffmpeg version.
    const QString htmlPage = source("echo '<html>Not Found</html>'");
    const auto error = ToolPin::place(htmlPage, QStringLiteral("ffmpeg"), folder(), build(), m_tool);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, ToolPin::PlacementError::Kind::verificationFailed);
    EXPECT_TRUE(read(QStringLiteral("ffmpeg")).contains("version old"));
    EXPECT_EQ(read(QStringLiteral("ffmpeg.pin")), QByteArray(64, 'a'));
    EXPECT_FALSE(QFile::exists(m_folder.file(QStringLiteral("ffmpeg.new"))));
}

// With no source to copy, the failure is reported as staging and not as verification, and the
// detail says why. The folder was empty before and must not gain a staged file or a pin.
TEST_F(ToolPinPlace, MissingSourceFailsStaging)
{
    const auto error = ToolPin::place(m_sources.file(QStringLiteral("absent")), QStringLiteral("ffmpeg"), folder(),
                                      build(), m_tool);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, ToolPin::PlacementError::Kind::stagingFailed);
    EXPECT_FALSE(error->detail.isEmpty());
    EXPECT_FALSE(QFile::exists(m_folder.file(QStringLiteral("ffmpeg.new"))));
    EXPECT_FALSE(QFile::exists(m_folder.file(QStringLiteral("ffmpeg.pin"))));
}

} // namespace
} // namespace varnel
