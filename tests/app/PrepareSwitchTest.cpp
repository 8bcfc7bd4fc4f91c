// The "-prepare FOLDER" switch of the real program: once the shell shows (the documents were
// accepted beforehand) it queues the folder's videos and reports on standard output, then goes
// on running.
#include "ProgramEnvironment.h"
#include "mediatools/ConvertedCopyStore.h"
#include "platform/UserDefaults.h"
#include "shell/LegalAcceptanceModel.h"
#include "support/TempDir.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace varnel {
namespace {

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
    {
        UserDefaults defaults(dir.file(QStringLiteral("config/Olvex Varnel/defaults.json")));
        LegalAcceptanceModel legal(defaults);
        ASSERT_TRUE(legal.record(LegalAcceptance::Action::AcceptAndContinue, true, true));
    }

    QProcess program;
    program.setProcessEnvironment(test::programEnvironment(dir));
    program.setWorkingDirectory(dir.path());
    program.start(QStringLiteral(VARNEL_EXECUTABLE), {QStringLiteral("-prepare"), QStringLiteral("films")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray out;
    const bool finished = QTest::qWaitFor(
        [&] {
            out += program.readAllStandardOutput();
            return out.contains("VARNEL-PREPARE finished\n") || program.state() == QProcess::NotRunning;
        },
        60000);
    EXPECT_TRUE(finished) << out.toStdString();
    EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("VARNEL-PREPARE done Film.mkv: skipped(\"Already prepared\")\n"
                                                     "VARNEL-PREPARE finished\n"))
        << program.readAllStandardError().toStdString();
    // The program stays up after the report; the test ends it.
    EXPECT_EQ(program.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(10000));
}

} // namespace
} // namespace varnel
