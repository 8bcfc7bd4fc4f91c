// The real program with its media on a disk that stops answering (a gocryptfs mount under
// kill -STOP, as a network share or a USB disk behaves): ffmpeg is stopped, the program goes on
// reporting, SIGTERM ends it within its bound although ffmpeg itself can't die, and what ffmpeg
// was writing is gone after the next start.
#include "ProgramEnvironment.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/FFmpegDecoder.h"
#include "mediatools/StallLimit.h"
#include "platform/UserDefaults.h"
#include "shell/LegalAcceptanceModel.h"
#include "support/StoppedMount.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace varnel {
namespace {

// What /proc says of a process; never a call into the mount.
QByteArray procFile(qint64 pid, const char* name)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The children of `parent` named `command` that read a checked input ("/dev/fd/<n>"): not the
// version probes the program runs first.
QList<qint64> childrenNamed(qint64 parent, const QByteArray& command)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QByteArray stat = procFile(pid, "stat");
        const qsizetype close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent && procFile(pid, "comm").trimmed() == command
            && procFile(pid, "cmdline").contains("/dev/fd/"))
            found.append(pid);
    }
    return found;
}

// Whether the process is there and not a zombie.
bool alive(qint64 pid)
{
    const QByteArray stat = procFile(pid, "stat");
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && stat.size() > close + 2 && stat.at(close + 2) != 'Z';
}

// Whether the process holds a descriptor of a file under `folder` (read from the links in
// /proc, which name the file without asking its file system).
bool holdsFileUnder(qint64 pid, const QString& folder)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList entries = QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + entry).startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

// The part files (and conversions' temporaries) anywhere below `folder`.
QStringList partFilesBelow(const QString& folder)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (QFileInfo(file).fileName().contains(QStringLiteral(".part")))
            found.append(file);
    }
    return found;
}

void acceptDocuments(const test::TempDir& home)
{
    UserDefaults defaults(home.file(QStringLiteral("config/Olvex Varnel/defaults.json")));
    LegalAcceptanceModel legal(defaults);
    ASSERT_TRUE(legal.record(LegalAcceptance::Action::AcceptAndContinue, true, true));
}

struct Road {
    const char* name;
    // The source, made in a local folder and copied onto the mount under "vids".
    QString fileName;
    QStringList makeArguments;
    // The program's arguments, given the source's path on the mount.
    std::function<QStringList(const QString& source)> arguments;
    // Where the part file lies, given the home folder and the mount's root.
    std::function<QString(const test::TempDir& home, const QString& mount)> partFolder;
    // A short stall limit, and the program's report of the stopped run to wait for before
    // the quit; empty: the quit comes while ffmpeg still waits on the mount.
    QByteArray stoppedReport;
};

class StalledDiskQuitTest : public ::testing::TestWithParam<Road> {};

TEST_P(StalledDiskQuitTest, TheProgramQuitsWithinItsBoundAndTheNextStartSweepsThePartFile)
{
    const Road& road = GetParam();
    if (!test::fuseWorks())
        GTEST_SKIP() << "no FUSE or gocryptfs";
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    test::TempDir dir;
    test::GocryptfsMount mount(dir, dir.file(QStringLiteral("cipher")), dir.file(QStringLiteral("mnt")));
    ASSERT_TRUE(mount.mounted());
    const QString local = dir.file(QStringLiteral("made/") + road.fileName);
    QDir().mkpath(dir.file(QStringLiteral("made")));
    ASSERT_TRUE(test::makeMedia(road.makeArguments + QStringList{local}));
    const QString source = mount.point() + QStringLiteral("/vids/") + road.fileName;
    ASSERT_TRUE(QDir().mkpath(mount.point() + QStringLiteral("/vids")));
    ASSERT_TRUE(QFile::copy(local, source));

    test::TempDir home;
    acceptDocuments(home);
    QProcessEnvironment environment = test::programEnvironment(home);
    if (!road.stoppedReport.isEmpty())
        environment.insert(QString::fromLatin1(stall_limit::kTestLimitVariable), QStringLiteral("3000"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(home.path());
    program.start(QStringLiteral(VARNEL_EXECUTABLE), road.arguments(source));
    ASSERT_TRUE(program.waitForStarted(60000));
    const qint64 pid = program.processId();
    const auto endProgram = qScopeGuard([&] {
        mount.resume();
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(60000);
        }
    });

    // ffmpeg runs, and the program holds no file of the mount any more: its copies of the
    // checked input went once ffmpeg had its own. Then the disk stops answering.
    qint64 ffmpeg = 0;
    ASSERT_TRUE(test::waitFor([&] {
        const QList<qint64> running = childrenNamed(pid, "ffmpeg");
        ffmpeg = running.isEmpty() ? 0 : running.first();
        return ffmpeg != 0 && !holdsFileUnder(pid, mount.point());
    })) << "ffmpeg never ran\n" << program.readAllStandardError().toStdString();
    ASSERT_TRUE(mount.stop());
    // Long enough for ffmpeg to have finished, had the disk answered.
    QTest::qWait(3000);
    ASSERT_TRUE(alive(ffmpeg)) << "ffmpeg finished before the disk stopped: make the source longer";

    QByteArray out;
    if (!road.stoppedReport.isEmpty()) {
        // The run is stopped and the program goes on to report it: its main thread answers.
        EXPECT_TRUE(test::waitFor([&] {
            out += program.readAllStandardOutput();
            return out.contains(road.stoppedReport);
        }, 120000)) << out.toStdString();
    }

    ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer quitting;
    quitting.start();
    // Far above what a quit takes; a quit that waits on the disk never ends while it is stopped.
    EXPECT_TRUE(program.waitForFinished(20000)) << "still running " << quitting.elapsed() << " ms after SIGTERM";
    EXPECT_FALSE(holdsFileUnder(pid, mount.point()));
    ASSERT_TRUE(mount.resume());
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        ASSERT_TRUE(program.waitForFinished(60000));
    }
    // ffmpeg ends once the disk answers (it was killed long ago).
    EXPECT_TRUE(test::waitFor([&] { return !alive(ffmpeg); }));

    // The next start sweeps what the stopped run was writing.
    const QString partFolder = road.partFolder(home, mount.point());
    QProcessEnvironment nextEnvironment = test::programEnvironment(home);
    const QString ready = home.file(QStringLiteral("ready"));
    nextEnvironment.insert(QStringLiteral("VARNEL_TEST_READY_FILE"), ready);
    QProcess next;
    next.setProcessEnvironment(nextEnvironment);
    next.setWorkingDirectory(home.path());
    next.start(QStringLiteral(VARNEL_EXECUTABLE), QStringList{});
    ASSERT_TRUE(next.waitForStarted(60000));
    EXPECT_TRUE(test::waitFor([&] { return QFileInfo::exists(ready) || next.state() == QProcess::NotRunning; }))
        << next.readAllStandardError().toStdString();
    EXPECT_EQ(partFilesBelow(partFolder), QStringList());
    ::kill(pid_t(next.processId()), SIGTERM);
    EXPECT_TRUE(next.waitForFinished(60000));
}

INSTANTIATE_TEST_SUITE_P(
    Roads, StalledDiskQuitTest,
    ::testing::Values(
        // "-prepare" on the mount: the copy (and its part file) goes into the mount's own
        // converted-copy folder. The conversion is long enough to be running when the disk
        // stops; the stall limit stops it and the report says so.
        Road{"Prepare",
             QStringLiteral("film.mpg"),
             {"-f", "lavfi", "-i", "testsrc=s=640x480:r=25:d=40", "-c:v", "mpeg2video", "-b:v", "6M"},
             [](const QString& source) { return QStringList{QStringLiteral("-prepare"), QFileInfo(source).path()}; },
             [](const test::TempDir&, const QString& mount) {
                 return mount + QLatin1Char('/') + QLatin1String(ConvertedCopyStore::kVolumeFolderName);
             },
             "VARNEL-PREPARE done film.mpg: failed("},
        // A track ffmpeg decodes into the decode cache on the local disk, opened on the command
        // line; the quit comes while ffmpeg waits on the mount.
        Road{"Decode",
             QStringLiteral("long.ogg"),
             {"-f", "lavfi", "-i", "sine=f=440:r=8000:d=2400", "-ac", "1", "-c:a", "libvorbis", "-q:a", "0"},
             [](const QString& source) { return QStringList{source}; },
             [](const test::TempDir& home, const QString&) {
                 return home.file(QStringLiteral("data/Olvex Varnel/DecodeCache"));
             },
             {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace varnel
