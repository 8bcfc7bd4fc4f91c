#pragma once

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

namespace varnel::test {

// The environment the real program runs in for a test: the offscreen platform and HOME, data,
// config and runtime folders of its own inside `dir`. The private runtime folder also makes
// each run its own single instance.
inline QProcessEnvironment programEnvironment(const TempDir& dir)
{
    QDir().mkpath(dir.file("runtime"));
    QFile::setPermissions(dir.file("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", dir.file("home"));
    environment.insert("XDG_DATA_HOME", dir.file("data"));
    environment.insert("XDG_CONFIG_HOME", dir.file("config"));
    environment.insert("XDG_RUNTIME_DIR", dir.file("runtime"));
    return environment;
}

struct ProgramEnded {
    int exitCode = -1;
    QString standardError;
};

// Runs the real program in `folder` under programEnvironment(home) and waits for its own end,
// however long a busy machine makes it take (up to `limitMs`).
inline ProgramEnded runProgramToEnd(const TempDir& home, const QString& folder, const QStringList& arguments, int limitMs)
{
    QProcess program;
    program.setProcessEnvironment(programEnvironment(home));
    program.setWorkingDirectory(folder);
    program.start(QStringLiteral(VARNEL_EXECUTABLE), arguments);
    EXPECT_TRUE(program.waitForStarted(60000));
    EXPECT_TRUE(program.waitForFinished(limitMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardError())};
}

} // namespace varnel::test
