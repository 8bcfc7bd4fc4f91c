#include "support/StoppedMount.h"

#include "support/TestTools.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace varnel::test {
namespace {

// Whether `point` is a mount point: on another device than its parent. Asked only while the
// mount answers.
bool isMountPoint(const QString& point)
{
    struct stat self {};
    struct stat parent {};
    const QByteArray path = QFile::encodeName(point);
    const QByteArray up = QFile::encodeName(QFileInfo(point).absolutePath());
    return ::stat(path.constData(), &self) == 0 && ::stat(up.constData(), &parent) == 0 && self.st_dev != parent.st_dev;
}

} // namespace

bool fuseWorks()
{
    return QFileInfo::exists(QStringLiteral("/dev/fuse")) && QFileInfo::exists(QStringLiteral("/usr/bin/fusermount3"))
        && QFileInfo::exists(QStringLiteral("/usr/bin/gocryptfs"));
}

GocryptfsMount::GocryptfsMount(const TempDir& temp, const QString& cipher, const QString& point)
    : m_point(point)
{
    const QString password = temp.write("password-" + QFileInfo(point).fileName(), "secret-words");
    QDir().mkpath(cipher);
    QDir().mkpath(point);
    if (QProcess::execute(QStringLiteral("gocryptfs"), {"-init", "-q", "-scryptn", "10", "-passfile", password, "--", cipher})
        != 0)
        return;
    // A group of its own: a process group whose last link to its session goes while one of its
    // members is stopped gets SIGHUP from the kernel, and the tests' own group changes as other
    // tests' processes come and go. Alone in its group, a stopped gocryptfs waits for resume().
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process.start(QStringLiteral("gocryptfs"), {"-f", "-q", "-passfile", password, "--", cipher, point});
    m_mounted = waitFor([&] { return m_process.state() == QProcess::Running && isMountPoint(point); });
}

GocryptfsMount::~GocryptfsMount()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    resume();
    QProcess::execute(QStringLiteral("fusermount3"), {"-u", "-z", m_point});
    m_process.terminate(); // a lazy detach leaves gocryptfs serving what is still open
    m_process.waitForFinished(30000);
}

bool GocryptfsMount::stop()
{
    return m_process.state() != QProcess::NotRunning && ::kill(pid_t(m_process.processId()), SIGSTOP) == 0;
}

bool GocryptfsMount::resume()
{
    return m_process.state() != QProcess::NotRunning && ::kill(pid_t(m_process.processId()), SIGCONT) == 0;
}

MainThreadHeartbeat::MainThreadHeartbeat(int intervalMs)
{
    m_timer.setInterval(intervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        m_longestMs = std::max(m_longestMs, m_sinceTick.restart());
    });
    reset();
    m_timer.start();
}

qint64 MainThreadHeartbeat::longestGapMs() const
{
    return std::max(m_longestMs, m_sinceTick.elapsed());
}

void MainThreadHeartbeat::reset()
{
    m_longestMs = 0;
    m_sinceTick.start();
}

} // namespace varnel::test
