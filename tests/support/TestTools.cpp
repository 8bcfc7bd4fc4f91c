/*
 * Helpers that run ffmpeg, write fake tools and special files, and wait for a bounded time. They
 * share no state, and their outcome is in the return value, with no assertion made here. The two
 * waits differ: waitFor() keeps the calling thread's events running, while endsWithin() blocks the
 * caller and puts the work on another thread.
 */
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <future>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace varnel::test {

// Generous: a long clip made while every core is busy can take minutes. A hung ffmpeg is
// caught by the test's own time limit.
constexpr int kMakeMediaLimitMs = 10 * 60 * 1000;

bool makeMedia(const QStringList& arguments)
{
    QProcess process;
    process.setProgram(QStringLiteral("ffmpeg"));
    process.setArguments(QStringList{QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                                     QStringLiteral("error")}
                         + arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    // waitForFinished() is also false when ffmpeg couldn't start. The exit status comes before the
    // code because the code means nothing after a crash.
    return process.waitForFinished(kMakeMediaLimitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString writeScript(const QString& folder, const QString& name, const QString& body)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#!/bin/sh\n");
    file.write(body.toUtf8());
    // Closed before anyone runs it: Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // Asked once more, so a condition met during the last turn still counts; `done` must therefore
    // bear being called again after it was true.
    return done();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself hold spaces or a ')', so the state is
    // found from the last one: "42 (a) b) Z 1" gives Z, a zombie.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

QStringList makeNonRegularFiles(const QString& folder, const QString& extension)
{
    const QString fifo = folder + QStringLiteral("/fifo.") + extension;
    const QString urandom = folder + QStringLiteral("/urandom.") + extension;
    const QString zero = folder + QStringLiteral("/zero.") + extension;
    // A name that already exists makes these calls fail, so a second call with the same folder and
    // extension returns an empty list.
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0
        || ::symlink("/dev/urandom", QFile::encodeName(urandom).constData()) != 0
        || ::symlink("/dev/zero", QFile::encodeName(zero).constData()) != 0)
        return {};
    return {fifo, urandom, zero};
}

bool endsWithin(std::function<void()> work, int limitMs)
{
    // Shared with the thread, which may outlive this call and still set the promise. Whatever
    // `work` refers to must last as long when the limit passes first.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread([ended, work = std::move(work)] {
        work();
        ended->set_value();
    }).detach();
    return done.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready;
}

QByteArray hlsListNaming(const QString& target)
{
    return "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + QFile::encodeName(target) + "\n#EXT-X-ENDLIST\n";
}

QByteArray ffconcatListNaming(const QString& target)
{
    return "ffconcat version 1.0\nfile '" + QFile::encodeName(target) + "'\n";
}

} // namespace varnel::test
