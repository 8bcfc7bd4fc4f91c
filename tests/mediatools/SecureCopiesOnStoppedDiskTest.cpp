#include "mediatools/FFmpegDecoder.h"
#include "mediatools/VideoPreparer.h"

#include "MediaFixtures.h"
#include "ToolServerFixture.h"
#include "library/SecureModeState.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/ToolSetupModel.h"
#include "platform/PrivateWorkFolder.h"
#include "support/StoppedDiskWatchdog.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace varnel;

namespace {

// Secure Mode's decodes and prepared copies of files on a disk that stops answering (a
// gocryptfs mount under kill -STOP stands for a network share or a USB disk holding the vault
// or a private folder): whether a file is the vault's, the folders its copies go in and its part
// files are found off the main thread, so the window keeps answering, and once the disk answers
// the copies land where they always did.
class SecureCopiesOnStoppedDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::fuseWorks())
            GTEST_SKIP() << "no FUSE or gocryptfs";
        mount = std::make_unique<test::GocryptfsMount>(dir, dir.file(QStringLiteral("cipher")), dir.file(QStringLiteral("mnt")));
        ASSERT_TRUE(mount->mounted());
        // Copies outside Secure Mode would go to this test's data folder, never beside the source.
        ConvertedCopyStore::setVolumeRootLookupForTesting([](const QString&) { return std::nullopt; });
        // The ffmpeg the tools are found with; asked for its version while `stopFlag()` exists,
        // it stops the disk first (once), so whatever follows the tool's provisioning meets a
        // disk that doesn't answer.
        QDir().mkpath(toolFolder());
        test::writeScript(toolFolder(), QStringLiteral("ffmpeg"),
                          QStringLiteral("if [ \"$1\" = -version ]; then\n"
                                         "  if [ -e '%1' ] && [ ! -e '%2' ]; then kill -STOP %3; touch '%2'; fi\n"
                                         "  exec /usr/bin/ffmpeg -version\n"
                                         "fi\n"
                                         "exec /usr/bin/ffmpeg \"$@\"\n")
                              .arg(stopFlag(), stoppedMark())
                              .arg(mount->pid()));
    }
    void TearDown() override
    {
        ConvertedCopyStore::setVolumeRootLookupForTesting({});
        ToolProvisioning::clearProbeCache();
        SecureModeState::shared().setPlaces({}, std::nullopt);
        SecureModeState::shared().setActive(false);
        SecureModeState::shared().takeSessionArtifacts();
        QDir(PrivateWorkFolder::path()).removeRecursively();
        mount.reset();
    }

    QString toolFolder() const { return dir.file(QStringLiteral("tools")); }
    QString stopFlag() const { return dir.file(QStringLiteral("stop at the version")); }
    QString stoppedMark() const { return dir.file(QStringLiteral("stopped")); }
    ToolProvisioning::Environment environment()
    {
        return ToolProvisioning::Environment{fixture.context({toolFolder()}), [] { return false; }, &model};
    }

    test::TempDir dir;
    test::ScopedEnv env{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    test::ToolServerFixture fixture;
    ToolSetupModel model{fixture.context()};
    std::unique_ptr<test::GocryptfsMount> mount;
};

enum class Kind { decode, prepare };
enum class Place { vault, vaultThroughALink, privateFolder };
enum class Stop {
    beforeTheRequest,  // the decision on the source and the cache lookup meet the stopped disk
    asFFmpegIsFound,   // making the copies' folder and placing the part file meet it
};

} // namespace

TEST_F(SecureCopiesOnStoppedDiskTest, ADecodeOrPreparationNeverHoldsTheWindowAndItsCopiesStayPrivate)
{
    struct Case {
        const char* name;
        Kind kind;
        Place place;
        Stop stop;
    };
    const Case cases[] = {
        {"decode, vault file through a link, stopped before the request", Kind::decode, Place::vaultThroughALink, Stop::beforeTheRequest},
        {"decode, vault file, stopped as ffmpeg is found", Kind::decode, Place::vault, Stop::asFFmpegIsFound},
        {"decode, private folder's file, stopped before the request", Kind::decode, Place::privateFolder, Stop::beforeTheRequest},
        {"prepare, vault file through a link, stopped before the request", Kind::prepare, Place::vaultThroughALink, Stop::beforeTheRequest},
        {"prepare, vault file, stopped as ffmpeg is found", Kind::prepare, Place::vault, Stop::asFFmpegIsFound},
        {"prepare, private folder's file, stopped before the request", Kind::prepare, Place::privateFolder, Stop::beforeTheRequest},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        // A folder of its own on the disk for each case: the vault, or the private folder.
        const QString folder = mount->point() + QStringLiteral("/case %1").arg(index);
        ASSERT_TRUE(QDir().mkpath(folder));
        // Spelled outside the vault through a link that leads to a link on the disk itself
        // (the kernel keeps no link's target of a FUSE disk): telling whether the vault holds the
        // file reads the disk.
        const QString real = folder + QStringLiteral("/real");
        ASSERT_TRUE(QDir().mkpath(real));
        const QString made = c.kind == Kind::decode ? test::makeOpus(real) : test::makeMkvWithSubtitles(real);
        ASSERT_FALSE(made.isEmpty());
        QString source = made;
        if (c.place == Place::vaultThroughALink) {
            ASSERT_TRUE(QFile::link(real, folder + QStringLiteral("/inner")));
            const QString link = dir.file(QStringLiteral("link %1").arg(index));
            ASSERT_TRUE(QFile::link(folder + QStringLiteral("/inner"), link));
            source = link + QLatin1Char('/') + QFileInfo(made).fileName();
        }
        const bool inVault = c.place != Place::privateFolder;
        SecureModeState::shared().setActive(true);
        SecureModeState::shared().setPlaces(inVault ? QStringList() : QStringList{folder},
                                            inVault ? std::optional<QString>(folder) : std::nullopt);
        QFile::remove(stoppedMark());
        QFile::remove(stopFlag());
        ToolProvisioning::clearProbeCache();
        if (c.stop == Stop::beforeTheRequest) {
            ASSERT_TRUE(mount->stop());
        } else {
            ASSERT_TRUE(QFile(stopFlag()).open(QIODevice::WriteOnly));
        }
        // Should anything wait on the disk on the main thread, the disk answers again after a
        // while, so the test ends and the heartbeat shows the wait.
        test::ResumeAfter watchdog(mount->pid(), std::chrono::seconds(40));
        test::MainThreadHeartbeat heartbeat;

        bool finished = false;
        std::optional<QString> copy;
        std::optional<QString> subtitles;
        QString error;
        if (c.kind == Kind::decode) {
            FFmpegDecoder::decode(source, environment(), [&](const auto& path, const auto& failure) {
                copy = path;
                error = failure ? failure->description() : QString();
                finished = true;
            });
        } else {
            VideoPreparer::Request request;
            request.trackPath = source;
            request.durationSeconds = 2.0;
            VideoPreparer::prepare(request, environment(), [&](const auto& prepared, const auto& failure) {
                if (prepared) {
                    copy = prepared->media;
                    subtitles = prepared->extractedSubtitles;
                }
                error = failure ? failure->description() : QString();
                finished = true;
            });
        }
        if (c.stop == Stop::asFFmpegIsFound) {
            ASSERT_TRUE(test::waitFor([&] { return QFile::exists(stoppedMark()); }, 120000));
        }
        // The step that meets the stopped disk is under way meanwhile; one on the main thread
        // holds it until the watchdog lets the disk answer.
        QTest::qWait(1500);
        EXPECT_FALSE(finished) << error.toStdString();
        EXPECT_LT(heartbeat.longestGapMs(), 10000);

        ASSERT_TRUE(mount->resume());
        ASSERT_TRUE(test::waitFor([&] { return finished; }, 120000));
        ASSERT_TRUE(copy) << error.toStdString();
        EXPECT_LT(heartbeat.longestGapMs(), 10000);

        // Where they always went: a vault file's copies in the vault's own work folder, a
        // private folder's in the private work folder; listed with the session's files, and
        // nothing in the shared cache or the store.
        const QString workFolder = inVault ? folder + QStringLiteral("/.Olvex Varnel Session Copies") : PrivateWorkFolder::path();
        const QSet<QString> artifacts = SecureModeState::shared().takeSessionArtifacts();
        if (c.kind == Kind::decode) {
            const QString name = QFileInfo(FFmpegDecoder::cacheURL(source)).fileName();
            EXPECT_EQ(*copy, workFolder + QStringLiteral("/DecodeCache/") + name);
            EXPECT_TRUE(artifacts.contains(workFolder + QLatin1Char('/') + name + QStringLiteral(".part")));
            EXPECT_FALSE(QFile::exists(FFmpegDecoder::cacheURL(source)));
        } else {
            const QString key = ConvertedCopyStore::key(source);
            EXPECT_EQ(*copy, workFolder + QStringLiteral("/Converted/") + key + QStringLiteral(".mp4"));
            EXPECT_EQ(subtitles, workFolder + QStringLiteral("/Converted/") + key + QStringLiteral(".srt"));
            EXPECT_TRUE(artifacts.contains(workFolder + QLatin1Char('/') + key + QStringLiteral(".mp4.part.mp4")));
            EXPECT_FALSE(ConvertedCopyStore::existingCopy(source, QStringLiteral("mp4")));
        }
        EXPECT_TRUE(QFileInfo::exists(*copy));
        EXPECT_TRUE(artifacts.contains(*copy));
        EXPECT_TRUE(QDir(workFolder).entryList({QStringLiteral("*.part*")}, QDir::Files | QDir::Hidden).isEmpty());
    }
}
