#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace varnel::test {

// Writes an executable shell script `name` into `folder` and returns its path.
QString writeScript(const QString& folder, const QString& name, const QString& body);

// Runs the system ffmpeg with "-y -nostdin -loglevel error" + `arguments`; true on exit 0.
// For generating small media fixtures with lavfi sources.
bool makeMedia(const QStringList& arguments);

// Spins the event loop until `done` is true or `timeoutMs` passes; returns `done()`.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000);

} // namespace varnel::test
