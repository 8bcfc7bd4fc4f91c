// The "-prepare FOLDER" switch of the real program: once the shell shows (the documents were
// accepted beforehand) it queues the folder's videos and reports on standard output, then goes
// on running.
#include "ProgramEnvironment.h"
#include "mediatools/ConvertedCopyStore.h"
#include "mediatools/MediaInputGuard.h"
#include "platform/UserDefaults.h"
#include "platform/media/MovieReferences.h"
#include "shell/LegalAcceptanceModel.h"
#include "support/HostileInputs.h"
#include "support/MovieFixtures.h"
#include "support/TempDir.h"
#include "support/TestTools.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace varnel {
namespace {

// Accepts the documents, starts the program with "-prepare films" in `dir` and reads its report
// into `out` until "VARNEL-PREPARE finished" or the program's end; whether the report finished.
bool runPrepare(const test::TempDir& dir, QProcess& program, QByteArray& out, int timeoutMs)
{
    {
        UserDefaults defaults(dir.file(QStringLiteral("config/Olvex Varnel/defaults.json")));
        LegalAcceptanceModel legal(defaults);
        if (!legal.record(LegalAcceptance::Action::AcceptAndContinue, true, true))
            return false;
    }
    program.setProcessEnvironment(test::programEnvironment(dir));
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(VARNEL_EXECUTABLE), {QStringLiteral("-prepare"), QStringLiteral("films")});
    if (!program.waitForStarted(10000))
        return false;
    return QTest::qWaitFor(
        [&] {
            out += program.readAllStandardOutput();
            return out.contains("VARNEL-PREPARE finished\n") || program.state() == QProcess::NotRunning;
        },
        timeoutMs);
}

TEST(PrepareSwitchTest, ReportsTheFoldersJobsAndKeepsRunning)
{
    test::TempDir dir;
    // A hidden video and a natively playable one are not queued; the one with a converted copy
    // already in the program's store is skipped.
    const QString film = dir.write(QStringLiteral("films/Film.mkv"), "not really a film");
    dir.write(QStringLiteral("films/.hidden.mkv"), "");
    dir.write(QStringLiteral("films/clip.mp4"), "");
    dir.write(QStringLiteral("data/Olvex Varnel/Converted/") + ConvertedCopyStore::key(film) + QStringLiteral(".mp4"),
              "a copy");
    QProcess program;
    QByteArray out;
    const bool finished = runPrepare(dir, program, out, 60000);
    EXPECT_TRUE(finished) << out.toStdString();
    EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("VARNEL-PREPARE done Film.mkv: skipped(\"Already prepared\")\n"
                                                     "VARNEL-PREPARE finished\n"))
        << program.readAllStandardError().toStdString();
    // The program stays up after the report; the test ends it.
    EXPECT_EQ(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(10000));
}


// Videos that aren't what their names say: special files, lists naming a video outside
// their folder, addresses on a local listener or a FIFO (an HLS playlist, an HLS master list,
// a DASH manifest, an ffconcat list), and a reference movie under a phone video's name naming
// the same video. Each list fails with the guard's plain text, the reference movie with the
// refusal every reader of movies gives, no copy of anything is made, nothing a list names is
// opened and no connection is made.
TEST(PrepareSwitchTest, ListsNamedLikeVideosAreRefusedAndNothingIsConverted)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    test::TempDir dir;
    const QString secret = dir.file(QStringLiteral("private/secret.ts"));
    QDir().mkpath(dir.file(QStringLiteral("private")));
    QDir().mkpath(dir.file(QStringLiteral("films")));
    ASSERT_TRUE(test::makeMedia({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=1", "-c:v", "libx264", secret}));
    test::FifoOpenWatch segment(dir.file(QStringLiteral("private/segment.ts")));
    ASSERT_TRUE(segment.isValid());
    test::LoopbackListener listener;
    QStringList lists;
    for (const QString& extension : {QStringLiteral("mkv"), QStringLiteral("avi")}) {
        const QStringList written = test::writeHostileInputs(dir.file(QStringLiteral("films")), extension, secret,
                                                             listener.url(QStringLiteral("/films")), segment.path());
        ASSERT_FALSE(written.isEmpty());
        lists += written.mid(3);
    }
    dir.write(QStringLiteral("films/Trailer.3gp"), test::movies::referenceMovie(QFile::encodeName(secret), "3gp4"));
    QProcess program;
    QByteArray out;
    // A hang check only.
    const bool finished = runPrepare(dir, program, out, 240000);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    program.waitForFinished(10000);
    ASSERT_TRUE(finished) << out.toStdString();
    const QString report = QString::fromUtf8(out);
    for (const QString& list : lists) {
        const QString name = QFileInfo(list).fileName();
        EXPECT_TRUE(report.contains(QStringLiteral("VARNEL-PREPARE done ") + name + QStringLiteral(": failed(")))
            << name.toStdString() << "\n" << report.toStdString();
    }
    EXPECT_EQ(report.count(MediaInputGuard::refusedText()), lists.size()) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("VARNEL-PREPARE done Trailer.3gp: failed(\"Couldn't prepare this video: ")
                                + QString::fromUtf8(media::movie_references::kReferenceRefused) + QStringLiteral("\")\n")))
        << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral(": done\n"))) << report.toStdString();
    // No copy, finished or part-written, anywhere the program writes.
    QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        EXPECT_FALSE(file.endsWith(QStringLiteral(".mp4")) || file.endsWith(QStringLiteral(".srt"))) << file.toStdString();
    }
    EXPECT_FALSE(segment.wasOpened());
    EXPECT_EQ(listener.connections(), 0);
}

} // namespace
} // namespace varnel
