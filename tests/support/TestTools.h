#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace varnel::test {

// Runs the system ffmpeg with "-y -nostdin -loglevel error" + `arguments`; true on exit 0.
// For generating small media fixtures from lavfi sources.
bool makeMedia(const QStringList& arguments);

// Writes an executable shell script `name` into `folder` (a fake tool) and returns its path.
QString writeScript(const QString& folder, const QString& name, const QString& body);

// Spins the event loop until `done` is true or `timeoutMs` passes; returns `done()`.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000);

// True when process `pid` is gone or only waits to be reaped.
bool processEnded(qint64 pid);

// The whole content of a file; empty when it can't be read.
QByteArray readFile(const QString& path);

} // namespace varnel::test
