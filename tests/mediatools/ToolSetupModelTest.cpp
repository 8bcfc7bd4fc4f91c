/*
 * Checks the rows of the setup model and the provisioning calls under it: where a tool is found,
 * when it is downloaded and which error comes back. Downloads come from the fixture's loopback
 * server; the probe tests use scripts that count their runs or print a given version. Installs
 * finish through callbacks and signals, so the tests wait for a flag or for a row to change. Probe
 * answers outlive a single test, so tests that depend on fresh ones clear the cache first.
 */
#include "mediatools/ToolProvisioning.h"
#include "mediatools/ToolSetupModel.h"

#include "MediaFixtures.h"
#include "ToolServerFixture.h"
#include "support/TestTools.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace varnel;
using Status = ToolSetupModel::Status;
using ProvisionError = ToolProvisioning::ProvisionError;

namespace {

// Looks the row up anew on each call, so a wait has to call it again for every check. An id
// without a row gets a default Status, kept in a static because the function returns a reference.
const Status& statusOf(const ToolSetupModel& model, const QString& id)
{
    for (const auto& row : model.rows())
        if (row.tool.id == id)
            return row.status;
    static const Status none;
    return none;
}

// What ensure passed to its callback: the path of a usable tool, or the reason why there is none.
struct Ensured {
    std::optional<QString> path;
    std::optional<ProvisionError> error;
};

// Turns the callback of ensure into a return value by waiting up to 60 s for it. If it doesn't
// come, the check fails and both fields are still empty.
Ensured ensureAndWait(const QString& toolId, const ToolProvisioning::Environment& environment)
{
    bool finished = false;
    Ensured ensured;
    ToolProvisioning::ensure(toolId, environment, [&](const auto& path, const auto& error) {
        ensured = {path, error};
        finished = true;
    });
    EXPECT_TRUE(test::waitFor([&] { return finished; }, 60000));
    return ensured;
}

} // namespace

TEST(ToolSetupModelTest, RowsShowWhereEachToolWasFound)
{
    test::ToolServerFixture fixture;
    // Neither a system folder nor a file in the managed one, so both rows have to say missing.
    ToolSetupModel nothing(fixture.context());
    ASSERT_EQ(nothing.rows().size(), 2);
    EXPECT_EQ(nothing.rows()[0].tool.id, QStringLiteral("ffmpeg"));
    EXPECT_EQ(nothing.rows()[1].tool.id, QStringLiteral("ffprobe"));
    EXPECT_EQ(statusOf(nothing, "ffmpeg").kind, Status::Kind::missing);
    EXPECT_EQ(statusOf(nothing, "ffprobe").kind, Status::Kind::missing);
    EXPECT_FALSE(nothing.isFFmpegReady());

    ToolSetupModel system(fixture.context({QStringLiteral("/usr/bin")}));
    const Status& ffmpeg = statusOf(system, "ffmpeg");
    EXPECT_EQ(ffmpeg.kind, Status::Kind::found);
    EXPECT_EQ(ffmpeg.path, QStringLiteral("/usr/bin/ffmpeg"));
    EXPECT_EQ(ffmpeg.source, QStringLiteral("system"));
    EXPECT_TRUE(ffmpeg.version.startsWith(QStringLiteral("ffmpeg version"))) << ffmpeg.version.toStdString();
    EXPECT_TRUE(system.isFFmpegReady());
}

TEST(ToolSetupModelTest, AnInstallShowsItsProgressThenTheManagedCopy)
{
    test::ToolServerFixture fixture;
    fixture.publishGoodBuild(QStringLiteral("ffmpeg"));
    // ffmpeg is already found in /usr/bin here, so the test also shows that the managed copy is
    // preferred once it is installed.
    ToolSetupModel model(fixture.context({QStringLiteral("/usr/bin")}));
    std::vector<Status> seen;
    // A row holds only its latest state, so each change is copied into a list as it is signalled.
    QObject::connect(&model, &ToolSetupModel::rowsChanged, [&] { seen.push_back(statusOf(model, "ffmpeg")); });

    bool finished = false;
    std::optional<ToolInstaller::InstallError> error;
    model.install(*ManagedTool::named(QStringLiteral("ffmpeg")), [&](const auto& e) {
        error = e;
        finished = true;
    });
    ASSERT_TRUE(test::waitFor([&] { return finished; }, 60000));
    EXPECT_FALSE(error);
    // At least the start of the download and the final state. How many progress steps lie between
    // them depends on the transfer, so no exact number is expected.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), Status::downloading(0));
    const Status& ffmpeg = statusOf(model, "ffmpeg");
    EXPECT_EQ(ffmpeg.kind, Status::Kind::found);
    EXPECT_EQ(ffmpeg.source, QStringLiteral("app-managed"));
    EXPECT_EQ(ffmpeg.path, fixture.binDirectory() + QStringLiteral("/ffmpeg"));
}

TEST(ToolSetupModelTest, AFailedInstallShowsItsErrorUntilTheNextRefresh)
{
    test::ToolServerFixture fixture;
    fixture.publishGoodBuild(QStringLiteral("ffprobe"));
    ToolSetupModel model(fixture.context());
    model.installTool(QStringLiteral("ffmpeg")); // nothing pinned for ffmpeg
    ASSERT_TRUE(test::waitFor([&] { return statusOf(model, "ffmpeg").kind == Status::Kind::failed; }));
    EXPECT_EQ(statusOf(model, "ffmpeg").message, QStringLiteral("The download source is misconfigured."));

    // Missing ones only: ffmpeg failed, so only ffprobe is fetched.
    model.installMissing();
    EXPECT_EQ(statusOf(model, "ffmpeg").kind, Status::Kind::failed);
    ASSERT_TRUE(test::waitFor([&] { return statusOf(model, "ffprobe").kind == Status::Kind::found; }, 60000));
    // The single request is the ffprobe archive. ffmpeg had no pin and so no address to ask.
    EXPECT_EQ(fixture.server().requestCount(), 1);
    // The refresh after the install turned the failed row back into missing.
    EXPECT_EQ(statusOf(model, "ffmpeg").kind, Status::Kind::missing);

    // The spy is attached only now, so it counts from zero. An unknown tool has no row and must
    // not signal a change.
    QSignalSpy changes(&model, &ToolSetupModel::rowsChanged);
    model.installTool(QStringLiteral("sox"));
    EXPECT_EQ(changes.count(), 0);
}

TEST(ToolProvisioningTest, ProbesOnceAndKeepsOnlyAnswersThatPassed)
{
    test::TempDir dir;
    // Both scripts add a line to this file whenever they run, so its line count is the number of
    // probes that really took place.
    const QString counter = dir.file(QStringLiteral("runs"));
    const QString folder = dir.file(QStringLiteral("tools"));
    QDir().mkpath(folder);
    test::writeScript(folder, QStringLiteral("ffmpeg"),
                      QStringLiteral("echo run >> '%1'\nprintf '\\nFFmpeg version 6.1-test\\n'\n").arg(counter));
    test::writeScript(folder, QStringLiteral("ffprobe"), QStringLiteral("echo run >> '%1'\necho 'ffmpeg version 6'\n").arg(counter));
    test::ToolServerFixture fixture;
    const auto where = fixture.context({folder});

    ToolProvisioning::clearProbeCache();
    EXPECT_EQ(ToolProvisioning::usableURL(QStringLiteral("ffmpeg"), where), folder + QStringLiteral("/ffmpeg"));
    // The version comes from the probe made by the line above; a second run would show up in the
    // count below.
    EXPECT_EQ(ToolProvisioning::probedVersion(QStringLiteral("ffmpeg"), where), QStringLiteral("FFmpeg version 6.1-test"));
    // An ffprobe that answers as ffmpeg is refused, and not run again while its file stays
    // the same.
    EXPECT_FALSE(ToolProvisioning::usableURL(QStringLiteral("ffprobe"), where));
    EXPECT_FALSE(ToolProvisioning::usableURL(QStringLiteral("ffprobe"), where));

    EXPECT_EQ(ToolProvisioning::usableURL(QStringLiteral("ffmpeg"), where), folder + QStringLiteral("/ffmpeg"));
    const auto runCount = [&] { return varnel::test::readFile(counter).count('\n'); };
    EXPECT_EQ(runCount(), 2); // ffmpeg once, ffprobe once
    // A file that is gone is not found again, and nothing runs.
    QFile::remove(folder + QStringLiteral("/ffmpeg"));
    // The earlier good answer is still in the cache, but it doesn't count without the file it
    // belongs to.
    EXPECT_FALSE(ToolProvisioning::usableURL(QStringLiteral("ffmpeg"), where));
    EXPECT_EQ(runCount(), 2);

    // A repaired file (here: rewritten in place, same inode) is probed again, and kept.
    QFile repaired(folder + QStringLiteral("/ffprobe"));
    // Truncating keeps the file's permissions, so the new script can be executed without setting
    // them again.
    ASSERT_TRUE(repaired.open(QIODevice::WriteOnly | QIODevice::Truncate));
    repaired.write(QStringLiteral("#!/bin/sh\necho run >> '%1'\necho 'ffprobe version 6.1'\n").arg(counter).toUtf8());
    // Has to be closed before the lookup: the text may still be in the buffer, and Linux refuses
    // to execute a file that is open for writing.
    repaired.close();
    EXPECT_EQ(ToolProvisioning::usableURL(QStringLiteral("ffprobe"), where), folder + QStringLiteral("/ffprobe"));
    EXPECT_EQ(ToolProvisioning::usableURL(QStringLiteral("ffprobe"), where), folder + QStringLiteral("/ffprobe"));
    // Two runs from before and one for the repaired file; the second lookup was answered from the
    // cache.
    EXPECT_EQ(runCount(), 3);
    ToolProvisioning::clearProbeCache();
}

// A probe answers for the file it ran: a lookup elsewhere (another managed folder, system
// copies switched off) gets the file found there, and its own version.
TEST(ToolProvisioningTest, EachLookupGetsTheFileItFinds)
{
    test::TempDir dir;
    test::ToolServerFixture fixture;
    // Creates a folder with an ffmpeg script that reports the given version, and returns the
    // folder for use as a system folder.
    const auto toolIn = [&](const QString& name, const QString& version) {
        const QString folder = dir.file(name);
        QDir().mkpath(folder);
        test::writeScript(folder, QStringLiteral("ffmpeg"), QStringLiteral("echo 'ffmpeg version %1'\n").arg(version));
        return folder;
    };
    const QString first = toolIn(QStringLiteral("first"), QStringLiteral("6.1"));
    const QString second = toolIn(QStringLiteral("second"), QStringLiteral("7.0"));
    const auto inFirst = fixture.context({first});
    const auto inSecond = fixture.context({second});
    const auto nowhere = fixture.context();

    ToolProvisioning::clearProbeCache();
    EXPECT_EQ(ToolProvisioning::usableURL(QStringLiteral("ffmpeg"), inFirst), first + QStringLiteral("/ffmpeg"));
    EXPECT_EQ(ToolProvisioning::usableURL(QStringLiteral("ffmpeg"), inSecond), second + QStringLiteral("/ffmpeg"));
    // The versions are asked for in the opposite order to the lookups. A cache that kept one
    // answer per tool name would give 7.0 for both.
    EXPECT_EQ(ToolProvisioning::probedVersion(QStringLiteral("ffmpeg"), inSecond), QStringLiteral("ffmpeg version 7.0"));
    EXPECT_EQ(ToolProvisioning::probedVersion(QStringLiteral("ffmpeg"), inFirst), QStringLiteral("ffmpeg version 6.1"));
    // Two good answers for ffmpeg are cached by now, but neither file lies in a folder this
    // context searches.
    EXPECT_FALSE(ToolProvisioning::usableURL(QStringLiteral("ffmpeg"), nowhere));
    ToolProvisioning::clearProbeCache();
}

// The media tools sit below the shell: the application hands them the acceptance as a
// predicate, asked at each download; before it does, nothing may be downloaded.
TEST(ToolProvisioningTest, CurrentEnvironmentAsksTheAcceptancePredicateTheApplicationSet)
{
    // Holds only while no predicate is set, so a test that sets one has to take it away again.
    EXPECT_FALSE(ToolProvisioning::Environment::current().termsAccepted());
    bool accepted = false;
    // The predicate refers to a local variable, so it must be replaced before this test ends.
    ToolProvisioning::setTermsAccepted([&] { return accepted; });
    const ToolProvisioning::Environment environment = ToolProvisioning::Environment::current();
    EXPECT_FALSE(environment.termsAccepted());
    accepted = true;
    EXPECT_TRUE(environment.termsAccepted()) << "asked at each use, not copied at start";
    ToolProvisioning::setTermsAccepted({});
    // The environment was made while the old predicate was set, yet it now answers no: it looks up
    // the current predicate on every call.
    EXPECT_FALSE(environment.termsAccepted());
}

TEST(ToolProvisioningTest, EnsureUsesWhatIsThereAndInstallsOnlyAfterAcceptance)
{
    test::ToolServerFixture fixture;
    bool accepted = false;
    ToolSetupModel model(fixture.context());
    // An environment consists of the places to search, the question whether the terms are
    // accepted, and the model that carries out an install.
    ToolProvisioning::Environment withSystem{fixture.context({QStringLiteral("/usr/bin")}), [&] { return accepted; }, &model};
    ToolProvisioning::clearProbeCache();
    // The terms aren't accepted yet, but a tool that is already there needs no download and is
    // handed out anyway.
    EXPECT_EQ(ensureAndWait(QStringLiteral("ffmpeg"), withSystem).path, QStringLiteral("/usr/bin/ffmpeg"));

    ToolProvisioning::Environment bare{fixture.context(), [&] { return accepted; }, &model};
    ToolProvisioning::clearProbeCache();
    const Ensured refused = ensureAndWait(QStringLiteral("ffmpeg"), bare);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->description(),
              QStringLiteral("Accept the licence terms in the main window before Varnel downloads ffmpeg."));
    // Acceptance is checked before the tool's name. The same call for sox gives a different error
    // below, once the terms are accepted.
    EXPECT_EQ(ensureAndWait(QStringLiteral("sox"), bare).error->kind, ProvisionError::Kind::termsNotAccepted);
    EXPECT_EQ(fixture.server().requestCount(), 0);

    accepted = true;
    EXPECT_EQ(ensureAndWait(QStringLiteral("sox"), bare).error->description(),
              QStringLiteral("sox isn't a tool Varnel knows how to install."));

    // A checksum failure reaches the caller as the installer's error.
    fixture.publish(QStringLiteral("ffmpeg"), test::makeZip({test::ZipEntry{"ffmpeg", test::ToolServerFixture::paddedSystemTool("ffmpeg")}}),
                    std::nullopt, QString(64, QLatin1Char('0')));
    // The archive is a good one and its size is right; only the pinned digest doesn't fit.
    const Ensured mismatch = ensureAndWait(QStringLiteral("ffmpeg"), bare);
    ASSERT_TRUE(mismatch.error);
    EXPECT_EQ(mismatch.error->description(),
              QStringLiteral("The download didn't match the expected build (checksum) — not installed."));
    // The install ran through the model, so the failure appears in its row as well as in the
    // caller's error.
    EXPECT_EQ(statusOf(model, "ffmpeg").kind, Status::Kind::failed);

    // Publishing again replaces the pin under the same key. The context shares the table, so the
    // next attempt sees the right digest, and the failed row doesn't stand in its way.
    fixture.publishGoodBuild(QStringLiteral("ffmpeg"));
    const Ensured installed = ensureAndWait(QStringLiteral("ffmpeg"), bare);
    EXPECT_EQ(installed.path, fixture.binDirectory() + QStringLiteral("/ffmpeg"));
    EXPECT_EQ(statusOf(model, "ffmpeg").source, QStringLiteral("app-managed"));
    ToolProvisioning::clearProbeCache();
}

TEST(ToolProvisioningTest, DescribesItsErrors)
{
    // There is no installer error to pass on in this case, so the text is made from the kind and
    // the tool's name alone.
    EXPECT_EQ((ProvisionError{ProvisionError::Kind::unusableAfterInstall, "ffprobe", std::nullopt}.description()),
              QStringLiteral("ffprobe was downloaded but wouldn't run. Try Tool Setup again, or install ffprobe yourself."));
}
