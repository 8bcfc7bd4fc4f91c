#pragma once

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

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

} // namespace varnel::test
