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
bool waitFor(const std::function<bool()>& done, int timeoutMs = 120000);

// True when process `pid` is gone or only waits to be reaped.
bool processEnded(qint64 pid);

// The whole content of a file; empty when it can't be read.
QByteArray readFile(const QString& path);

// Special files under media names in `folder`, for readers that must refuse them: a FIFO
// "fifo.<extension>" and links to /dev/urandom and /dev/zero, "urandom.<extension>" and
// "zero.<extension>". Their paths in that order; empty when one can't be made.
QStringList makeNonRegularFiles(const QString& folder, const QString& extension);

// The text of lists that name `target` for ffmpeg to read in their place: an HLS playlist and
// an ffconcat list, for files crafted to look like media.
QByteArray hlsListNaming(const QString& target);
QByteArray ffconcatListNaming(const QString& target);

// Runs `work` on a thread of its own; true when it ends within `limitMs`. A hang check, with a
// limit far beyond what the work needs: a thread that doesn't end is left behind.
bool endsWithin(std::function<void()> work, int limitMs);

} // namespace varnel::test
