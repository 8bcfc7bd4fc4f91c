#include "mediatools/FFmpegDecoder.h"

#include "MediaFixtures.h"
#include "ToolServerFixture.h"
#include "library/SecureModeState.h"
#include "mediatools/MediaInputGuard.h"
#include "mediatools/ToolChildren.h"
#include "mediatools/ToolSetupModel.h"
#include "platform/PrivateWorkFolder.h"
#include "support/HostileInputs.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <sndfile.h>
#include <utime.h>

using namespace varnel;
using DecodeError = FFmpegDecoder::DecodeError;

namespace {

struct Decoded {
    std::optional<QString> path;
    std::optional<DecodeError> error;
};

void touch(const QString& path, time_t seconds)
{
    struct utimbuf times {seconds, seconds};
    ::utime(QFile::encodeName(path).constData(), &times);
}

// A data folder of its own, and an ffmpeg that counts its runs before handing over to the
// real one.
class FFmpegDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(toolFolder());
        test::writeScript(toolFolder(), QStringLiteral("ffmpeg"),
                          QStringLiteral("[ \"$1\" = -version ] || echo run >> '%1'\nexec /usr/bin/ffmpeg \"$@\"\n")
                              .arg(dir.file(QStringLiteral("runs"))));
        ToolProvisioning::clearProbeCache();
    }
    void TearDown() override
    {
        ToolProvisioning::clearProbeCache();
        SecureModeState::shared().setActive(false);
        SecureModeState::shared().takeSessionArtifacts();
        // What Secure Mode's decodes left in this process's work folder.
        QDir(PrivateWorkFolder::path()).removeRecursively();
    }

    QString toolFolder() const { return dir.file(QStringLiteral("tools")); }
    // Replaces the ffmpeg the decoder finds with one whose runs start with `body`; $out is the
    // file it is asked to write.
    void useFFmpeg(const QString& body)
    {
        QFile::remove(toolFolder() + QStringLiteral("/ffmpeg"));
        test::writeScript(toolFolder(), QStringLiteral("ffmpeg"),
                          QStringLiteral("[ \"$1\" = -version ] && exec /usr/bin/ffmpeg -version\n"
                                         "for a in \"$@\"; do out=\"$a\"; done\n")
                              + body);
        ToolProvisioning::clearProbeCache();
    }
    int ffmpegRuns() const
    {
        QFile runs(dir.file(QStringLiteral("runs")));
        return runs.open(QIODevice::ReadOnly) ? int(runs.readAll().count('\n')) : 0;
    }

    ToolProvisioning::Environment environment()
    {
        return ToolProvisioning::Environment{fixture.context({toolFolder()}), [] { return false; }, &model};
    }

    Decoded decode(const QString& path)
    {
        Decoded decoded;
        bool finished = false;
        FFmpegDecoder::decode(path, environment(), [&](const auto& p, const auto& e) {
            decoded = {p, e};
            finished = true;
        });
        EXPECT_TRUE(test::waitFor([&] { return finished; }));
        return decoded;
    }

    test::TempDir dir;
    test::ScopedEnv env{"XDG_DATA_HOME", dir.file(QStringLiteral("data"))};
    test::ToolServerFixture fixture;
    ToolSetupModel model{fixture.context()};
};

} // namespace

TEST_F(FFmpegDecoderTest, DecodesOnceIntoTheCacheAsSixteenBitCaf)
{
    const QString ogg = test::makeTaggedOgg(dir.path());
    ASSERT_FALSE(ogg.isEmpty());
    EXPECT_FALSE(FFmpegDecoder::cachedCopy(ogg));

    const Decoded first = decode(ogg);
    ASSERT_TRUE(first.path) << first.error->description().toStdString();
    EXPECT_EQ(*first.path, FFmpegDecoder::cacheURL(ogg));
    EXPECT_TRUE(first.path->startsWith(dir.file(QStringLiteral("data/Olvex Varnel/DecodeCache/"))));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/[0-9a-f]{24}\\.caf$")).match(*first.path).hasMatch());
    EXPECT_FALSE(QFile::exists(*first.path + QStringLiteral(".part")));

    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/ffprobe"), {"-v", "error", "-show_entries", "stream=codec_name,sample_rate",
                                                     "-show_entries", "format=format_name,duration", "-of", "csv=p=0", *first.path});
    probe.waitForFinished();
    const QString report = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(report.contains(QStringLiteral("pcm_s16le,44100"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("caf,2."))) << report.toStdString();

    // The audio engine's file reader opens it: 16-bit PCM, the source's rate and channels.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(*first.path).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_CAF);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 1);
    EXPECT_NEAR(static_cast<double>(info.frames) / info.samplerate, 2.0, 0.05);
    sf_close(file);

    // The second time comes from the cache; a join while decoding runs ffmpeg once too.
    EXPECT_EQ(decode(ogg).path, first.path);
    EXPECT_EQ(ffmpegRuns(), 1);

    const QString opus = test::makeOpus(dir.path());
    int answers = 0;
    std::optional<QString> a, b;
    FFmpegDecoder::decode(opus, environment(), [&](const auto& p, const auto&) { a = p; ++answers; });
    FFmpegDecoder::decode(opus, environment(), [&](const auto& p, const auto&) { b = p; ++answers; });
    ASSERT_TRUE(test::waitFor([&] { return answers == 2; }));
    EXPECT_TRUE(a && a == b);
    EXPECT_EQ(ffmpegRuns(), 2);

    // Touching the source gives a new name; the old copy stays until trimmed.
    touch(ogg, 1'800'000'000);
    const Decoded again = decode(ogg);
    ASSERT_TRUE(again.path);
    EXPECT_NE(*again.path, *first.path);
    EXPECT_TRUE(QFile::exists(*first.path));
}

TEST_F(FFmpegDecoderTest, AFailedDecodeSaysWhatFFmpegSaid)
{
    const QString ogg = test::makeTaggedOgg(dir.path());
    useFFmpeg(QStringLiteral("echo 'Invalid data found when processing input' >&2; exit 1\n"));
    const Decoded failed = decode(ogg);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->kind, DecodeError::Kind::decodeFailed);
    EXPECT_EQ(failed.error->description(), QStringLiteral("Couldn't decode: Invalid data found when processing input\n"));

    // A missing file is refused by the input guard before ffmpeg runs, with ffmpeg's own words.
    const Decoded missing = decode(dir.file(QStringLiteral("gone.ogg")));
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->kind, DecodeError::Kind::decodeFailed);
    EXPECT_EQ(missing.error->description(),
              QStringLiteral("Couldn't decode: ") + dir.file(QStringLiteral("gone.ogg")) + QStringLiteral(": No such file or directory"));
    EXPECT_FALSE(FFmpegDecoder::cachedCopy(dir.file(QStringLiteral("gone.ogg"))));
}

// Files that aren't what their media names say: special files, and lists naming a recording
// outside their folder, addresses on a local listener or a FIFO. Each is refused with the
// guard's plain text before ffmpeg runs (a special file at once, without waiting for a
// writer), nothing is decoded, nothing a list names is opened and no connection is made.
TEST_F(FFmpegDecoderTest, FilesThatArentMediaAreRefused)
{
    dir.write(QStringLiteral("outside/.keep"), {});
    const QString secret = test::makeTaggedOgg(dir.file(QStringLiteral("outside")));
    ASSERT_FALSE(secret.isEmpty());
    test::FifoOpenWatch segment(dir.file(QStringLiteral("outside/segment.ogg")));
    ASSERT_TRUE(segment.isValid());
    test::LoopbackListener listener;
    QStringList inputs;
    const QStringList kinds[] = {{"mp4", "mov"}, {"mkv", "avi"}, {"m4a", "aac"}, {"mp3", "flac"}};
    for (const QStringList& kind : kinds) {
        for (const QString& extension : kind) {
            const QString folder = dir.file(QStringLiteral("music/") + extension);
            QDir().mkpath(folder);
            const QStringList written =
                test::writeHostileInputs(folder, extension, secret, listener.url(QStringLiteral("/media")), segment.path());
            ASSERT_FALSE(written.isEmpty()) << extension.toStdString();
            inputs += written;
        }
    }
    QHash<QString, Decoded> decoded;
    for (const QString& input : inputs) {
        FFmpegDecoder::decode(input, environment(),
                              [&decoded, input](const auto& path, const auto& error) { decoded.insert(input, {path, error}); });
    }
    // A hang check only: every refusal needs at most a probe.
    ASSERT_TRUE(test::waitFor([&] { return decoded.size() == inputs.size(); }, 120000));
    for (const QString& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const Decoded& result = decoded.value(input);
        EXPECT_FALSE(result.path);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->kind, DecodeError::Kind::decodeFailed);
        EXPECT_EQ(result.error->description(), QStringLiteral("Couldn't decode: ") + MediaInputGuard::refusedText());
        EXPECT_FALSE(FFmpegDecoder::cachedCopy(input));
    }
    EXPECT_EQ(ffmpegRuns(), 0);
    EXPECT_TRUE(QDir(FFmpegDecoder::cacheDirectory()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(segment.wasOpened());
    EXPECT_EQ(listener.connections(), 0);
}

TEST_F(FFmpegDecoderTest, WithoutFFmpegTheProvisioningErrorComesThrough)
{
    QFile::remove(toolFolder() + QStringLiteral("/ffmpeg"));
    const QString ogg = test::makeTaggedOgg(dir.path());
    const Decoded decoded = decode(ogg);
    ASSERT_TRUE(decoded.error);
    EXPECT_EQ(decoded.error->description(),
              QStringLiteral("Accept the licence terms in the main window before Varnel downloads ffmpeg."));
}

TEST_F(FFmpegDecoderTest, FilesMadeForSecureModeAreListedOrDeleted)
{
    const QString ogg = test::makeTaggedOgg(dir.path());
    SecureModeState::shared().setActive(true);
    const Decoded decoded = decode(ogg);
    ASSERT_TRUE(decoded.path);
    EXPECT_TRUE(SecureModeState::shared().sessionArtifacts().contains(*decoded.path));
    // Kept in this process's private work folder, never in the shared cache.
    const QString secureCache = PrivateWorkFolder::path() + QStringLiteral("/DecodeCache");
    EXPECT_EQ(*decoded.path, secureCache + QLatin1Char('/') + QFileInfo(FFmpegDecoder::cacheURL(ogg)).fileName());
    EXPECT_FALSE(QFile::exists(FFmpegDecoder::cacheURL(ogg)));
    EXPECT_EQ(FFmpegDecoder::cachedCopy(ogg), decoded.path);
    EXPECT_EQ(decode(ogg).path, decoded.path);
    EXPECT_EQ(ffmpegRuns(), 1);

    // Asked for in Secure Mode, which closes before the file is written: it is not kept.
    const QString opus = test::makeOpus(dir.path());
    bool finished = false;
    Decoded late;
    FFmpegDecoder::decode(opus, environment(), [&](const auto& p, const auto& e) {
        late = {p, e};
        finished = true;
    });
    SecureModeState::shared().setActive(false);
    ASSERT_TRUE(test::waitFor([&] { return finished; }));
    ASSERT_TRUE(late.error);
    EXPECT_EQ(late.error->kind, DecodeError::Kind::secureModeClosed);
    EXPECT_EQ(QDir(secureCache).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(*decoded.path).fileName()});
    EXPECT_EQ(QDir(FFmpegDecoder::cacheDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Outside Secure Mode only the shared cache answers.
    EXPECT_EQ(FFmpegDecoder::cachedCopy(ogg), std::nullopt);
}

TEST_F(FFmpegDecoderTest, NoPartFileOutlivesAFailedDecode)
{
    // ffmpeg writes half a file, then fails.
    useFFmpeg(QStringLiteral("printf half > \"$out\"; echo 'Invalid data found' >&2; exit 1\n"));
    const QString ogg = test::makeTaggedOgg(dir.path());
    const Decoded decoded = decode(ogg);
    ASSERT_TRUE(decoded.error);
    EXPECT_EQ(decoded.error->kind, DecodeError::Kind::decodeFailed);
    EXPECT_EQ(QDir(FFmpegDecoder::cacheDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(FFmpegDecoderTest, PartFilesAreTheUsersAloneAndPrivateOnesStayOutOfTheSharedCache)
{
    // Each run notes the mode and place of the file it is given before it writes.
    const QString outs = dir.file(QStringLiteral("outs"));
    useFFmpeg(QStringLiteral("stat -c '%a %n' \"$out\" >> '%1'\nexec /usr/bin/ffmpeg \"$@\"\n").arg(outs));
    const QString shared = test::makeTaggedOgg(dir.path());
    ASSERT_TRUE(decode(shared).path);
    EXPECT_EQ(test::readFile(outs), QStringLiteral("600 %1.part\n").arg(FFmpegDecoder::cacheURL(shared)).toUtf8());
    EXPECT_EQ(QFileInfo(*FFmpegDecoder::cachedCopy(shared)).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFileDevice::Permissions());

    // Files decoded in Secure Mode are listed with the session's files, so a crash leaves
    // nothing in the clear. A private folder's file is written in the private work folder; a
    // file of the mounted vault (here a plain folder stands for it) never leaves the vault.
    const QString privateFolder = dir.file(QStringLiteral("private"));
    const QString vault = dir.file(QStringLiteral("Secure Vault"));
    struct Case {
        QString source;
        QStringList folders;
        std::optional<QString> vault;
        QString workFolder; // where the part file and "DecodeCache" lie
    };
    QDir().mkpath(privateFolder);
    QDir().mkpath(vault);
    const Case cases[] = {
        {test::makeOpus(privateFolder), {privateFolder}, std::nullopt, PrivateWorkFolder::path()},
        {test::makeOpus(vault), {privateFolder}, vault, vault + QStringLiteral("/.Olvex Varnel Session Copies")},
    };
    SecureModeState::shared().setActive(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        QFile::remove(outs);
        SecureModeState::shared().setPlaces(c.folders, c.vault);
        const Decoded decoded = decode(c.source);
        SecureModeState::shared().setPlaces({}, std::nullopt);
        ASSERT_TRUE(decoded.path) << decoded.error->description().toStdString();
        const QString name = QFileInfo(FFmpegDecoder::cacheURL(c.source)).fileName();
        EXPECT_EQ(*decoded.path, c.workFolder + QStringLiteral("/DecodeCache/") + name);
        const QString part = c.workFolder + QLatin1Char('/') + name + ".part";
        EXPECT_EQ(test::readFile(outs), QStringLiteral("600 %1\n").arg(part).toUtf8());
        EXPECT_FALSE(QFile::exists(part));
        const QSet<QString> artifacts = SecureModeState::shared().takeSessionArtifacts();
        EXPECT_TRUE(artifacts.contains(part));
        EXPECT_TRUE(artifacts.contains(*decoded.path));
    }
    EXPECT_EQ(QDir(PrivateWorkFolder::path() + QStringLiteral("/DecodeCache")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(FFmpegDecoder::cacheURL(cases[0].source)).fileName()});

    // The vault detached between the request and the decode: nothing is made in the empty
    // mount-point folder it leaves.
    QDir(vault + QStringLiteral("/.Olvex Varnel Session Copies")).removeRecursively();
    const QString late = test::makeOpus(vault, QStringLiteral("late.opus"));
    SecureModeState::shared().setPlaces({}, vault);
    bool finished = false;
    Decoded detached;
    FFmpegDecoder::decode(late, environment(), [&](const auto& p, const auto& e) {
        detached = {p, e};
        finished = true;
    });
    SecureModeState::shared().setPlaces({}, std::nullopt);
    ASSERT_TRUE(test::waitFor([&] { return finished; }));
    ASSERT_TRUE(detached.error);
    EXPECT_EQ(detached.error->description(), QStringLiteral("The Secure Vault isn't unlocked."));
    EXPECT_EQ(QDir(vault).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("late.opus"), QStringLiteral("song.opus")}));
}

TEST_F(FFmpegDecoderTest, QuittingWhileFFmpegWritesLeavesNoPartFile)
{
    const QString started = dir.file(QStringLiteral("started"));
    useFFmpeg(QStringLiteral("printf half > \"$out\"; echo $$ > '%1'\nwhile :; do sleep 0.05; done\n").arg(started));
    const QString ogg = test::makeTaggedOgg(dir.path());
    bool finished = false;
    FFmpegDecoder::decode(ogg, environment(), [&](const auto&, const auto&) { finished = true; });
    ASSERT_TRUE(test::waitFor([&] { return test::readFile(started).endsWith('\n'); }));
    // The decode starts ffmpeg on a worker, which lists the child only after it started: the
    // quit below kills what is listed.
    const qint64 pid = test::readFile(started).trimmed().toLongLong();
    ASSERT_TRUE(test::waitFor([&] { return tool_children::isListed(pid); }));
    ASSERT_TRUE(QFile::exists(FFmpegDecoder::cacheURL(ogg) + ".part"));

    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec(); // quits at once, as the application does: ffmpeg is killed
    EXPECT_FALSE(QFile::exists(FFmpegDecoder::cacheURL(ogg) + ".part"));
    EXPECT_TRUE(test::waitFor([&] { return finished; }));
    EXPECT_EQ(QDir(FFmpegDecoder::cacheDirectory()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(FFmpegDecoderTrimTest, KeepsTheFortyNewestEntriesOfAnyKind)
{
    test::TempDir dir;
    const auto fill = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const QString name = i == 5 ? QStringLiteral("abc.caf.part") : QStringLiteral("%1.caf").arg(i, 3, 10, QLatin1Char('0'));
            touch(dir.write(name, "x"), 1'600'000'000 + i);
        }
    };
    fill(40);
    FFmpegDecoder::trimCache(dir.path());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 40);

    touch(dir.write(QStringLiteral(".hidden-newest"), "x"), 1'700'000'000);
    FFmpegDecoder::trimCache(dir.path());
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.size(), 40);
    EXPECT_FALSE(left.contains(QStringLiteral("000.caf")));
    EXPECT_TRUE(left.contains(QStringLiteral(".hidden-newest")));

    // A leftover part file ages out like any other entry.
    for (int i = 0; i < 5; ++i)
        touch(dir.write(QStringLiteral("new%1.caf").arg(i), "x"), 1'700'000'100 + i);
    FFmpegDecoder::trimCache(dir.path());
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("abc.caf.part"))));
}
