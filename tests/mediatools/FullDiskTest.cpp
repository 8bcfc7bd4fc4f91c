// Writes of the media tools on a disk that fills while ffmpeg writes. ffmpeg 5.1 may exit with
// status 0 and leave its output cut or empty; nothing of it may be taken: the write fails with
// "No space left on device", its output is gone and the file it was to replace is untouched.
#include "mediatools/FFmpegDecoder.h"
#include "mediatools/OutputCheck.h"
#include "mediatools/TagEditor.h"
#include "mediatools/ToolSetupModel.h"

#include "MediaFixtures.h"
#include "ToolServerFixture.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sndfile.h>

using namespace varnel;

namespace {

const QString kFullDisk = QStringLiteral("No space left on device");

std::optional<TagEditor::TagError> writeTitle(const QString& path)
{
    TagEditor::TagChanges changes;
    changes.title = QStringLiteral("A new title");
    bool finished = false;
    std::optional<TagEditor::TagError> error;
    TagEditor::write(path, changes, [&](std::optional<TagEditor::TagError> e) {
        error = std::move(e);
        finished = true;
    });
    EXPECT_TRUE(test::waitFor([&] { return finished; }, 60000));
    return error;
}

// Everything in `folder` but the disk's filling.
QStringList entriesOf(const QString& folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.removeAll(QStringLiteral(".filling"));
    return entries;
}

struct TagCase {
    const char* name;
    const char* extension;
    QStringList codec;
};

class FullDiskTagWriteTest : public ::testing::TestWithParam<TagCase> {};

// A 2 s file in the format, its tags rewritten on a small disk at each level of fullness.
TEST_P(FullDiskTagWriteTest, TheOriginalStaysByteForByteAndTheReasonIsSaid)
{
    test::TempDir dir;
    const QString made = dir.file(QStringLiteral("song.") + QLatin1String(GetParam().extension));
    ASSERT_TRUE(test::makeMedia(QStringList{"-f", "lavfi", "-i", "sine=frequency=440:duration=2"} + GetParam().codec + QStringList{made}));
    const QByteArray original = test::readFile(made);

    test::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const QString song = disk.file(QFileInfo(made).fileName());
    const auto placeOriginal = [&] {
        QFile::remove(song);
        return QFile::copy(made, song);
    };

    // With room, the rewrite takes the original's place: its size is what each level is cut from.
    ASSERT_TRUE(placeOriginal());
    const auto written = writeTitle(song);
    ASSERT_FALSE(written) << written->description().toStdString();
    const qint64 rewrittenBytes = QFileInfo(song).size();

    for (const test::SmallDisk::Level& level : test::SmallDisk::levelsFor(rewrittenBytes)) {
        SCOPED_TRACE(level.name);
        ASSERT_TRUE(placeOriginal());
        ASSERT_TRUE(disk.leaveFree(level.freeBytes));
        const auto error = writeTitle(song);
        ASSERT_TRUE(error) << "a cut rewrite replaced the original";
        EXPECT_TRUE(error->description().contains(kFullDisk)) << error->description().toStdString();
        // Said first and plainly, without the hidden temporary's name.
        EXPECT_EQ(error->description(), QStringLiteral("Couldn't write tags: ") + kFullDisk);
        EXPECT_EQ(test::readFile(song), original);
        EXPECT_EQ(entriesOf(disk.path()), QStringList{QFileInfo(song).fileName()}) << "the rewrite's temporary stays";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FullDiskTagWriteTest,
    ::testing::Values(TagCase{"Flac", "flac", {"-c:a", "flac"}}, TagCase{"Mp3", "mp3", {"-c:a", "libmp3lame"}},
                      TagCase{"M4a", "m4a", {"-c:a", "aac"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The decode cache on a small disk, with the real ffmpeg found in /usr/bin.
class FullDiskDecodeTest : public ::testing::Test {
protected:
    struct Decoded {
        std::optional<QString> path;
        std::optional<FFmpegDecoder::DecodeError> error;
    };

    Decoded decode(const QString& path)
    {
        Decoded decoded;
        bool finished = false;
        const ToolProvisioning::Environment environment{fixture.context({QStringLiteral("/usr/bin")}),
                                                        [] { return false; }, &model};
        FFmpegDecoder::decode(path, environment, [&](const auto& p, const auto& e) {
            decoded = {p, e};
            finished = true;
        });
        EXPECT_TRUE(test::waitFor([&] { return finished; }, 60000));
        return decoded;
    }

    static bool opensInTheEnginesReader(const QString& path)
    {
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (!file)
            return false;
        sf_close(file);
        return info.frames > 0;
    }

    test::TempDir dir;
    test::SmallDisk disk;
    test::ScopedEnv data{"XDG_DATA_HOME", disk.path()};
    test::ToolServerFixture fixture;
    ToolSetupModel model{fixture.context()};
};

TEST_F(FullDiskDecodeTest, ACutDecodeNeverEntersTheCacheAndIsDecodedAgainOnceThereIsRoom)
{
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    const QString opus = test::makeOpus(dir.path());
    ASSERT_FALSE(opus.isEmpty());
    ToolProvisioning::clearProbeCache();

    const Decoded whole = decode(opus);
    ASSERT_TRUE(whole.path) << whole.error->description().toStdString();
    const qint64 decodedBytes = QFileInfo(*whole.path).size();
    ASSERT_TRUE(QFile::remove(*whole.path));

    for (const test::SmallDisk::Level& level : test::SmallDisk::levelsFor(decodedBytes)) {
        SCOPED_TRACE(level.name);
        ASSERT_TRUE(disk.leaveFree(level.freeBytes));
        const Decoded cut = decode(opus);
        ASSERT_TRUE(cut.error) << "a cut decode was cached at " << cut.path->toStdString();
        EXPECT_EQ(cut.error->kind, FFmpegDecoder::DecodeError::Kind::decodeFailed);
        EXPECT_TRUE(cut.error->description().contains(kFullDisk)) << cut.error->description().toStdString();
        EXPECT_FALSE(FFmpegDecoder::cachedCopy(opus));
        EXPECT_TRUE(entriesOf(FFmpegDecoder::cacheDirectory()).isEmpty()) << entriesOf(FFmpegDecoder::cacheDirectory()).join(u' ').toStdString();
    }

    disk.release();
    const Decoded again = decode(opus);
    ASSERT_TRUE(again.path) << again.error->description().toStdString();
    EXPECT_TRUE(opensInTheEnginesReader(*again.path));
}

// A cut decode already in the cache (left by an older version, or a disk that lied): it is
// dropped and decoded again, so the track plays.
TEST_F(FullDiskDecodeTest, ACutDecodeFoundInTheCacheIsDroppedAndDecodedAgain)
{
    const QString opus = test::makeOpus(dir.path());
    ASSERT_FALSE(opus.isEmpty());
    ToolProvisioning::clearProbeCache();
    const QString cached = FFmpegDecoder::cacheURL(opus);
    QDir().mkpath(QFileInfo(cached).path());
    // The decode with its data chunk's size in place but its last samples missing, and one
    // whose size was never written.
    const QString wholeCaf = dir.file(QStringLiteral("whole.caf"));
    ASSERT_TRUE(test::makeMedia({"-i", opus, "-vn", "-acodec", "pcm_s16le", "-f", "caf", wholeCaf}));
    const QByteArray whole = test::readFile(wholeCaf);
    QByteArray unsized = whole.left(whole.size() - 3000);
    const qsizetype data = unsized.indexOf("data");
    ASSERT_GT(data, 0);
    unsized.replace(data + 4, 8, QByteArray(8, '\xff'));

    for (const QByteArray& broken : {whole.left(whole.size() - 3000), unsized}) {
        QFile file(cached);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(broken);
        file.close();
        EXPECT_FALSE(FFmpegDecoder::cachedCopy(opus));
        EXPECT_FALSE(QFile::exists(cached));
        const Decoded again = decode(opus);
        ASSERT_TRUE(again.path) << again.error->description().toStdString();
        EXPECT_EQ(*again.path, cached);
        EXPECT_EQ(test::readFile(cached).size(), whole.size());
        EXPECT_TRUE(opensInTheEnginesReader(cached));
        ASSERT_TRUE(QFile::remove(cached));
    }
}

} // namespace
