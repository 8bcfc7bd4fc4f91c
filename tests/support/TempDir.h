#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>

namespace varnel::test {

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.filePath(relative); }
    // Writes `data` to `relative`, creating parent folders.
    QString write(const QString& relative, const QByteArray& data) const;

private:
    QTemporaryDir m_dir;
};

// Sets environment variables for the life of the object and restores them after.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const char* name, const QString& value) { set(name, value); }
    ~ScopedEnv();
    void set(const char* name, const QString& value);
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
};

// Path of a file in the source tree (the build passes its root as VARNEL_SOURCE_DIR).
QString sourcePath(const QString& relative);

} // namespace varnel::test
