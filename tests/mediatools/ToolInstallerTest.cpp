/*
 * Drives ToolInstaller::install from the download to the placed executable, with
 * test::ToolServerFixture serving the archives and supplying the LocateContext that names the
 * target folder and the pins. A good build must end up pinned and be what locate returns. A table
 * of bad builds must fail with the expected error while an earlier copy and the temporary folder
 * stay as they were. The remaining tests cover a missing pin, requests that share one install, the
 * error texts and the check for plausible binaries. Installs answer through callbacks, so a test
 * has to wait before it looks at the outcome.
 */
#include "mediatools/ToolInstaller.h"

#include "MediaFixtures.h"
#include "ToolServerFixture.h"
#include "mediatools/ToolPin.h"
#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace varnel;
using InstallError = ToolInstaller::InstallError;

namespace {

// Hands out references to function-local statics, which stay valid while an install is still
// running. Any id other than "ffmpeg" gives ffprobe.
const ManagedTool& tool(const QString& id)
{
    static const ManagedTool ffmpeg = *ManagedTool::named(QStringLiteral("ffmpeg"));
    static const ManagedTool ffprobe = *ManagedTool::named(QStringLiteral("ffprobe"));
    return id == QLatin1String("ffmpeg") ? ffmpeg : ffprobe;
}

// Turns the callback into a return value: no error means the install succeeded. A wait that goes
// past 60 seconds is recorded as a failure of the calling test. Progress values are collected only
// if the caller passes a vector.
std::optional<InstallError> installAndWait(const ManagedTool& managed, const ToolInstaller::LocateContext& where,
                                           std::vector<double>* progress = nullptr)
{
    // Kept apart from the error because an empty error is also the answer for success and so
    // cannot tell that the install has ended.
    bool finished = false;
    std::optional<InstallError> error;
    ToolInstaller::install(
        managed, where, [&](double f) { if (progress) progress->push_back(f); },
        [&](const std::optional<InstallError>& e) {
            error = e;
            finished = true;
        });
    EXPECT_TRUE(test::waitFor([&] { return finished; }, 60000));
    return error;
}

// Lists what installs may leave in the private temporary folder, hidden entries included. Tests
// compare the list from before with the one from after instead of asking for an empty one, so
// entries that were already there do no harm.
QStringList temporaryLeftovers()
{
    return QDir(AppPaths::privateTemp())
        .entryList({QStringLiteral("varnel-tool-*"), QStringLiteral("varnel-extract-*")}, QDir::AllEntries | QDir::Hidden);
}

} // namespace

TEST(ToolInstallerTest, InstallsAVerifiedBuildThatTheLookupThenUses)
{
    test::ToolServerFixture fixture;
    fixture.publishGoodBuild(QStringLiteral("ffmpeg"));
    // /usr/bin may hold an ffmpeg of its own, so getting the managed path from locate below shows
    // that the pinned copy goes first.
    const auto where = fixture.context({QStringLiteral("/usr/bin")});
    const QStringList before = temporaryLeftovers();

    std::vector<double> progress;
    const auto error = installAndWait(tool(QStringLiteral("ffmpeg")), where, &progress);
    ASSERT_FALSE(error) << error->description().toStdString();

    const QString managed = fixture.binDirectory() + QStringLiteral("/ffmpeg");
    EXPECT_EQ(ToolInstaller::locate(QStringLiteral("ffmpeg"), where), managed);
    // The placed file must equal the packed one byte for byte, and the pin file must hold the
    // digest of the build with nothing added, not even a line break.
    EXPECT_EQ(varnel::test::readFile(managed), test::ToolServerFixture::paddedSystemTool(QStringLiteral("ffmpeg")));
    EXPECT_EQ(QString::fromUtf8(varnel::test::readFile(ToolPin::pinPath(QStringLiteral("ffmpeg"), fixture.binDirectory()))),
              where.pinnedBuild(QStringLiteral("ffmpeg"), QStringLiteral("amd64"))->sha256);
    ASSERT_FALSE(progress.empty());
    // Whatever steps were reported on the way, the last one has to be the full 1.0.
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    EXPECT_EQ(temporaryLeftovers(), before);
}

// A build that must be refused. publish sets up both sides, the pin and what the server answers,
// so a case can make them disagree.
struct BadBuildCase {
    const char* name;
    QString toolId;
    // Publishes the build on the fixture.
    std::function<void(test::ToolServerFixture&)> publish;
    InstallError expected;
};

class ToolInstallerRejectsTest : public ::testing::TestWithParam<BadBuildCase> {};

TEST_P(ToolInstallerRejectsTest, RejectsTheBuildAndCleansUp)
{
    test::ToolServerFixture fixture;
    GetParam().publish(fixture);
    // Taken after publishing and before the install, so that a difference at the end can come only
    // from the install.
    const QStringList before = temporaryLeftovers();
    // A managed copy placed earlier stays as it was.
    const QString managed = fixture.binDirectory() + QLatin1Char('/') + GetParam().toolId;
    QDir().mkpath(fixture.binDirectory());
    // Plain text is enough here: the file is never run, it just has to be found unchanged. It
    // stands at the very path a successful install would replace.
    QFile earlier(managed);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier copy");
    earlier.close();

    const auto error = installAndWait(tool(GetParam().toolId), fixture.context());
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, GetParam().expected) << error->description().toStdString();
    EXPECT_EQ(temporaryLeftovers(), before);
    EXPECT_EQ(varnel::test::readFile(managed), "earlier copy");
    // The new copy is staged under this name beside the target, so a refusal must not leave it
    // behind.
    EXPECT_FALSE(QFile::exists(managed + QStringLiteral(".new")));
}

namespace {

// The reference archive: one entry at the top level, named like the tool, holding a binary padded
// to a plausible size. The cases below depart from it in one respect at a time. Some call it
// twice, once for the bytes and once for the size, and so need the same size from both calls.
QByteArray goodZip(const QString& id)
{
    return test::makeZip({test::ZipEntry{id, test::ToolServerFixture::paddedSystemTool(id)}});
}

// An archive with a single entry of any name and content, for builds whose packaging or payload is
// wrong though the download itself matches its pin.
QByteArray zipOf(const QString& name, const QByteArray& data)
{
    return test::makeZip({test::ZipEntry{name, data}});
}

// Makes a file that passes the check on size and first bytes but cannot be started, so the refusal
// has to come from trying to run it. The size must be at least 5, since the byte at index 4 is
// written.
QByteArray elfHeaderOnly(qint64 size)
{
    QByteArray data(size, '\0');
    // The literal is split because E is a hex digit: written as one, "\x7fE" would be read as a
    // single longer escape.
    data.replace(0, 4, QByteArray("\x7f" "ELF", 4));
    data[4] = 9; // no such class: the kernel refuses to run it
    return data;
}

// Failures whose description needs no detail. The kinds that carry one, such as "HTTP 404", are
// spelled out in their cases.
const InstallError kChecksum{InstallError::Kind::checksumMismatch, {}};
const InstallError kExtraction{InstallError::Kind::extractionFailed, {}};
const InstallError kValidation{InstallError::Kind::validationFailed, {}};

} // namespace

// The expected errors show which check catches what. A size or digest that differs from the pin is
// a checksum mismatch, even by one byte. An archive that cannot be read, or lacks the tool under
// its plain name at the top level, fails extraction. Then the binary must be large enough and be
// ELF: 9'999'999 bytes is one short of the 10'000'000 minimum. Last it has to run as the right
// tool, so an ffmpeg packed under the name ffprobe passes the earlier checks and still ends as
// unusable.
INSTANTIATE_TEST_SUITE_P(
    Builds, ToolInstallerRejectsTest,
    ::testing::Values(
        BadBuildCase{"OneByteShort", "ffmpeg",
                     [](auto& f) { f.publish("ffmpeg", goodZip("ffmpeg"), goodZip("ffmpeg").size() + 1); }, kChecksum},
        BadBuildCase{"OneByteLong", "ffmpeg",
                     [](auto& f) { f.publish("ffmpeg", goodZip("ffmpeg"), goodZip("ffmpeg").size() - 1); }, kChecksum},
        BadBuildCase{"OtherDigest", "ffmpeg",
                     [](auto& f) { f.publish("ffmpeg", goodZip("ffmpeg"), std::nullopt, QString(64, QLatin1Char('a'))); },
                     kChecksum},
        BadBuildCase{"CorruptedInTransit", "ffmpeg",
                     [](auto& f) {
                         // The pin is made from the good bytes, and the route set afterwards
                         // replaces what the server sends. One byte in the middle is changed by
                         // XOR with a non-zero value, which is certain to alter it, so the size
                         // still matches and only the digest can tell.
                         const QByteArray good = goodZip("ffmpeg");
                         QByteArray corrupt = good;
                         corrupt[corrupt.size() / 2] = char(corrupt[corrupt.size() / 2] ^ 0x5a);
                         f.publish("ffmpeg", good);
                         // Same size, other bytes on the wire.
                         f.server().route("/builds/ffmpeg.zip", test::LoopbackServer::Response{200, corrupt});
                     },
                     kChecksum},
        BadBuildCase{"NotAZip", "ffmpeg", [](auto& f) { f.publish("ffmpeg", "<html>not found</html>"); }, kExtraction},
        BadBuildCase{"InsideAFolder", "ffmpeg",
                     [](auto& f) { f.publish("ffmpeg", zipOf("bin/ffmpeg", test::ToolServerFixture::paddedSystemTool("ffmpeg"))); },
                     kExtraction},
        BadBuildCase{"OtherName", "ffmpeg",
                     [](auto& f) { f.publish("ffmpeg", zipOf("ffmpeg-9", test::ToolServerFixture::paddedSystemTool("ffmpeg"))); },
                     kExtraction},
        BadBuildCase{"TooSmall", "ffmpeg",
                     [](auto& f) { f.publish("ffmpeg", zipOf("ffmpeg", test::ToolServerFixture::paddedSystemTool("ffmpeg", 9'999'999))); },
                     kValidation},
        BadBuildCase{"AScript", "ffmpeg",
                     [](auto& f) {
                         // The padding takes the script past 10'000'000 bytes, so its size is fine
                         // and the missing ELF start is what gets it refused, before it could be
                         // run.
                         QByteArray script = "#!/bin/sh\necho 'ffmpeg version 9'\n";
                         script.append(QByteArray(10'000'000, ' '));
                         f.publish("ffmpeg", zipOf("ffmpeg", script));
                     },
                     kValidation},
        BadBuildCase{"WrongTool", "ffprobe",
                     [](auto& f) { f.publish("ffprobe", zipOf("ffprobe", test::ToolServerFixture::paddedSystemTool("ffmpeg"))); },
                     InstallError{InstallError::Kind::unusable, "ffprobe"}},
        BadBuildCase{"AnotherProcessor", "ffprobe",
                     [](auto& f) { f.publish("ffprobe", zipOf("ffprobe", elfHeaderOnly(10'000'000))); },
                     InstallError{InstallError::Kind::unusable, "ffprobe"}},
        BadBuildCase{"NotOnTheServer", "ffmpeg",
                     [](auto& f) {
                         // Publishing first gives the install a valid pin, so it does ask the
                         // server; the second route then turns the answer into a 404.
                         f.publish("ffmpeg", goodZip("ffmpeg"));
                         f.server().route("/builds/ffmpeg.zip", test::LoopbackServer::Response{404, "gone"});
                     },
                     InstallError{InstallError::Kind::downloadFailed, "HTTP 404"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing is published on the fixture, so the lookup has no build to offer. The request count of 0
// shows that the install gives up before it contacts the server.
TEST(ToolInstallerTest, WithoutAPinNothingIsFetched)
{
    test::ToolServerFixture fixture;
    const auto error = installAndWait(tool(QStringLiteral("ffmpeg")), fixture.context());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), QStringLiteral("The download source is misconfigured."));
    EXPECT_EQ(fixture.server().requestCount(), 0);

    // The shipped catalog pins nothing for this machine.
    EXPECT_FALSE(ToolCatalog::pinnedBuild(QStringLiteral("ffmpeg"), ToolCatalog::architectureKey()));
}

// Both calls are made back to back, before the test waits for either. Each caller gets its own
// answer, yet the server sees a single request. The answers are counted because an empty error
// looks the same as no answer yet.
TEST(ToolInstallerTest, ASecondRequestJoinsTheRunningInstall)
{
    test::ToolServerFixture fixture;
    fixture.publishGoodBuild(QStringLiteral("ffprobe"));
    const auto where = fixture.context();
    int finished = 0;
    std::optional<InstallError> first, second;
    ToolInstaller::install(tool(QStringLiteral("ffprobe")), where, {}, [&](const auto& e) { first = e; ++finished; });
    ToolInstaller::install(tool(QStringLiteral("ffprobe")), where, {}, [&](const auto& e) { second = e; ++finished; });
    ASSERT_TRUE(test::waitFor([&] { return finished == 2; }, 60000));
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(fixture.server().requestCount(), 1);
}

// The last argument of install ties a callback to a QObject. Once that object is gone its callback
// must stay silent, because what it refers to may be gone too, while the download goes on for the
// caller that remains.
TEST(ToolInstallerTest, ACallerThatGoesAwayLeavesTheInstallToTheOthers)
{
    test::ToolServerFixture fixture;
    fixture.publishGoodBuild(QStringLiteral("ffprobe"));
    const auto where = fixture.context();
    const QStringList before = temporaryLeftovers();
    bool firstAnswered = false;
    bool secondFinished = false;
    std::optional<InstallError> second;
    // Created with new and not on the stack so that the test can choose the moment it dies.
    auto* sheet = new QObject;
    ToolInstaller::install(tool(QStringLiteral("ffprobe")), where, {}, [&](const auto&) { firstAnswered = true; }, sheet);
    ToolInstaller::install(tool(QStringLiteral("ffprobe")), where, {}, [&](const auto& e) {
        second = e;
        secondFinished = true;
    });
    delete sheet; // the first caller closes while the download runs

    ASSERT_TRUE(test::waitFor([&] { return secondFinished; }, 30000));
    EXPECT_FALSE(second) << second->description().toStdString();
    // Looked at after the install has finished, when an answer to the first caller would have been
    // due.
    EXPECT_FALSE(firstAnswered);
    EXPECT_EQ(ToolInstaller::locate(QStringLiteral("ffprobe"), where), fixture.binDirectory() + QStringLiteral("/ffprobe"));
    EXPECT_EQ(temporaryLeftovers(), before);
}

TEST(ToolInstallerTest, DescribesEveryFailure)
{
    using Kind = InstallError::Kind;
    // The detail appears in the text for failed downloads, failed installs and unusable tools; the
    // other three have fixed sentences. The extra parentheses keep the commas inside the braces
    // from being taken as separators of macro arguments.
    EXPECT_EQ((InstallError{Kind::downloadFailed, "HTTP 404"}.description()), "Download failed: HTTP 404");
    EXPECT_EQ((InstallError{Kind::installFailed, "disk full"}.description()), "Couldn't install: disk full");
    EXPECT_EQ((InstallError{Kind::unusable, "ffprobe"}.description()),
              "ffprobe downloaded but wouldn't run on this computer — removed rather than left broken.");
    EXPECT_EQ((InstallError{Kind::checksumMismatch, {}}.description()),
              "The download didn't match the expected build (checksum) — not installed.");
    EXPECT_EQ((InstallError{Kind::validationFailed, {}}.description()),
              "The download doesn't look like the real tool — not installed.");
    EXPECT_EQ((InstallError{Kind::extractionFailed, {}}.description()), "Couldn't unpack the download.");
}

// The arguments are the first bytes, the file size and the minimum size. The minimum itself is
// enough, one byte less is not, and size alone does not help a file with another start. In the
// last case the minimum of 0 is met, so the refusal comes from a header too short to hold all four
// bytes.
TEST(ToolInstallerTest, PlausibleBinariesAreLargeEnoughElfFiles)
{
    const QByteArray elf("\x7f" "ELF", 4);
    EXPECT_TRUE(ToolInstaller::isPlausibleBinary(elf, 10'000'000, 10'000'000));
    EXPECT_FALSE(ToolInstaller::isPlausibleBinary(elf, 9'999'999, 10'000'000));
    EXPECT_FALSE(ToolInstaller::isPlausibleBinary(QByteArray("\xcf\xfa\xed\xfe", 4), 10'000'000, 10'000'000));
    EXPECT_FALSE(ToolInstaller::isPlausibleBinary(QByteArray("\x7f" "EL", 3), 3, 0));
}
