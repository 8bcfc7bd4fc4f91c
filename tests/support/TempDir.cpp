/*
 * Keeps what a test changes outside itself temporary: files go into a uniquely named folder, and
 * environment variables get their earlier state back on destruction.
 */
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace varnel::test {

TempDir::TempDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/varnel-test-XXXXXX"))
{
}

QString TempDir::write(const QString& relative, const QByteArray& data) const
{
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(data);
    return path;
}

void ScopedEnv::set(const char* name, const QString& value)
{
    const QByteArray key(name);
    // Only the first set() of a name saves its value, so going from A to B to C restores A. The
    // flag tells an unset variable from an empty one.
    if (m_saved.find(key) == m_saved.end())
        m_saved[key] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    qputenv(name, value.toLocal8Bit());
}

ScopedEnv::~ScopedEnv()
{
    for (const auto& [name, saved] : m_saved) {
        if (saved.first)
            qputenv(name.constData(), saved.second);
        else
            qunsetenv(name.constData());
    }
}

QString sourcePath(const QString& relative)
{
    return QStringLiteral(VARNEL_SOURCE_DIR "/") + relative;
}

} // namespace varnel::test
