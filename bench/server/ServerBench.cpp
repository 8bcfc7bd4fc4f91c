// The phone server against a one-worker nginx serving the same bytes, both pinned to one core
// while wrk loads them from the other cores: 16 connections, "Connection: close", three
// alternating 10 s runs each, the median run counted.
//  - server-range-1mib: random 1 MiB ranges of a 200 MiB file ("/file" against the file itself).
//  - server-json-2kb: the "/api/list" answer of a folder (about 2 KB) against nginx serving
//    the bytes of that answer from a file.
// Each also prints a -p99 line: the 99th percentile latency, ratio = nginx's / ours.
#include "support/BenchLine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sched.h>
#include <signal.h>
#include <unistd.h>
#include <vector>

using namespace varnel;

namespace {

// Also the cap on wrk's threads in Load::run, since wrk refuses to start with fewer connections
// than threads.
constexpr int kConnections = 16;
// Odd, so that median() lands on a true middle run: index 1 of 3.
constexpr int kRounds = 3;
constexpr const char* kRunSeconds = "10s";

// Thrown by fail() and caught only in main(), so unwinding runs the destructors that stop both
// servers and remove the temporary folder.
struct Failure {
    QString message;
};

[[noreturn]] void fail(const QString& message)
{
    throw Failure{message};
}

QString findTool(const QString& name)
{
    QString found = QStandardPaths::findExecutable(name);
    // The second search looks only in the sbin folders: nginx is often installed there, and an
    // ordinary user's PATH may leave them out.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/local/sbin", "/sbin"});
    if (found.isEmpty())
        fail(name + QStringLiteral(" is missing (scripts/bootstrap installs it)"));
    return found;
}

// The cores this process may use: the last one for the servers, the rest for wrk. With a
// single core nothing is pinned.
struct Cores {
    // Both strings are in the list form that taskset's -c takes, such as "0,1,2". Empty means not
    // pinned, and startPinned() then leaves taskset out.
    QString server;
    QString load;
    int loadCount = 1;
};

// With cores 0 to 3 allowed, the server gets "3", the load gets "0,1,2" and loadCount is 3. With
// fewer than two cores, or when the affinity can't be read, the defaults come back: nothing
// pinned, one load thread.
Cores pickCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cores.push_back(cpu);
    Cores picked;
    if (cores.size() < 2)
        return picked;
    picked.server = QString::number(cores.back());
    cores.pop_back();
    QStringList load;
    for (int cpu : cores)
        load << QString::number(cpu);
    picked.load = load.join(u',');
    picked.loadCount = int(cores.size());
    return picked;
}

// The program pinned to `cores` through taskset, or as it is when nothing is pinned.
void startPinned(QProcess& process, const QString& taskset, const QString& cores, const QString& program,
                 const QStringList& arguments)
{
    if (cores.isEmpty()) {
        process.start(program, arguments);
    } else {
        // taskset replaces itself with the program, so the QProcess still refers to the server or
        // wrk and its signals reach it directly. Processes forked later, such as nginx's worker,
        // inherit the affinity.
        process.start(taskset, QStringList{"-c", cores, program} + arguments);
    }
    // When pinned, this shows only that taskset ran. A program that then fails to start shows up
    // as an early exit in the callers' own loops or checks.
    if (!process.waitForStarted(30000))
        fail(program + QStringLiteral(" did not start"));
}

quint16 freePort()
{
    // Listening on port 0 lets the kernel choose. The port is read before the probe's destructor
    // closes it.
    QTcpServer probe; // free a moment ago; nginx binds it right after
    if (!probe.listen(QHostAddress::LocalHost, 0))
        fail(QStringLiteral("no free port"));
    return probe.serverPort();
}

// One HTTP/1.1 request to 127.0.0.1:port; the whole answer, head and body.
QByteArray fetch(quint16 port, const QByteArray& target, const QByteArray& headers = {})
{
    // An empty answer stands for a failed connection; callers test the start of the status line,
    // which an empty array fails. Each line in `headers` must end in \r\n, because the blank line
    // that ends the head follows directly.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n");
    QByteArray answer;
    // "Connection: close" makes the server's close mark the end of the answer, so no length has to
    // be parsed. The 30 s limit applies to each wait, not to the whole transfer.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        answer += socket.readAll();
    // Picks up bytes that were still buffered when the connection closed and ended the loop.
    return answer + socket.readAll();
}

QByteArray bodyOf(const QByteArray& answer)
{
    const qsizetype at = answer.indexOf("\r\n\r\n");
    return at < 0 ? QByteArray() : answer.mid(at + 4);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("can't write ") + path);
}

// The harness: started, its port and pairing code read, then paired; stopped at the end.
class Harness {
public:
    Harness(const QString& folder, const Cores& cores, const QString& taskset)
    {
        // Standard error goes straight to the terminal, which leaves standard output in the pipe
        // for the two lines parsed below. If the constructor throws, ~Harness() does not run, but
        // QProcess's own destructor still kills the child.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startPinned(m_process, taskset, cores.server, QStringLiteral(VARNEL_SERVER_HARNESS),
                    {folder, QStringLiteral("--bench")});
        // Output is gathered across reads because a line can arrive in pieces. Both patterns
        // demand the closing newline, so a port cut off after "80" is not taken for the full
        // "8080".
        QByteArray out;
        static const QRegularExpression codeLine(QStringLiteral("VARNEL-SERVER pairing code: (\\S+)\n"));
        static const QRegularExpression portLine(QStringLiteral("harness port: (\\d+)\n"));
        QString code;
        const QDeadlineTimer deadline(300000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            // Waits in slices of at most a second, so the deadline and an exit of the harness are
            // noticed even when it prints nothing.
            m_process.waitForReadyRead(1000);
            out += m_process.readAllStandardOutput();
            const QString text = QString::fromUtf8(out);
            const QRegularExpressionMatch codeMatch = codeLine.match(text);
            const QRegularExpressionMatch portMatch = portLine.match(text);
            if (codeMatch.hasMatch() && portMatch.hasMatch()) {
                code = codeMatch.captured(1);
                m_port = quint16(portMatch.captured(1).toUShort());
                break;
            }
        }
        // The port also stays 0 when the printed number doesn't fit 16 bits, as toUShort() then
        // returns 0.
        if (code.isEmpty() || m_port == 0)
            fail(QStringLiteral("the harness printed no pairing line"));
        const QByteArray paired = fetch(m_port, "/pair?code=" + code.toUtf8());
        const qsizetype at = paired.indexOf("Set-Cookie: ");
        if (!paired.startsWith("HTTP/1.1 302") || at < 0)
            fail(QStringLiteral("pairing with the harness failed"));
        // 12 is the length of "Set-Cookie: ". With the header at 40 and "a=b; Path=/" after it,
        // the value starts at 52, the semicolon is at 55, and 55 - 40 - 12 = 3 characters give
        // "a=b": the pair alone, without its attributes.
        m_cookie = paired.mid(at + 12, paired.indexOf(';', at) - at - 12);
    }
    ~Harness()
    {
        m_process.terminate();
        // A polite stop first, then a forced one after 30 s; the last wait collects the process
        // before the temporary folder goes away.
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished();
    }
    quint16 port() const { return m_port; }
    QByteArray cookie() const { return m_cookie; }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_cookie;
};

// A one-worker nginx of its own: configuration, pid file and logs in `folder`, serving `root`
// on 127.0.0.1 with sendfile and no access log; stopped through the PID in its pid file.
class Nginx {
public:
    Nginx(const QString& folder, const QString& root, const Cores& cores, const QString& taskset)
        : m_pidFile(folder + QStringLiteral("/nginx.pid"))
        , m_port(freePort())
    {
        // Started by root, nginx's worker would drop to "nobody", which can't read the
        // private temporary folder: it stays the user that started it.
        const QString user = ::geteuid() == 0 ? QStringLiteral("user root;\n") : QString();
        // "daemon off" keeps nginx's master as the child that m_process watches and waits for. The
        // temp paths point into the folder because the built-in ones may not be writable for an
        // ordinary user. Each arg() call fills every place of its number: %1 the folder, %2 the
        // port, %3 the root.
        const QString config = user + QStringLiteral(
                                   "worker_processes 1;\n"
                                   "daemon off;\n"
                                   "pid %1/nginx.pid;\n"
                                   "error_log %1/error.log;\n"
                                   "events { worker_connections 1024; }\n"
                                   "http {\n"
                                   "  access_log off;\n"
                                   "  sendfile on;\n"
                                   "  tcp_nopush on;\n"
                                   "  types { video/mp4 mp4; application/json json; }\n"
                                   "  client_body_temp_path %1/body;\n"
                                   "  proxy_temp_path %1/proxy;\n"
                                   "  fastcgi_temp_path %1/fastcgi;\n"
                                   "  uwsgi_temp_path %1/uwsgi;\n"
                                   "  scgi_temp_path %1/scgi;\n"
                                   "  server {\n"
                                   "    listen 127.0.0.1:%2;\n"
                                   "    root %3;\n"
                                   "  }\n"
                                   "}\n")
                                   .arg(folder)
                                   .arg(m_port)
                                   .arg(root);
        writeFile(folder + QStringLiteral("/nginx.conf"), config.toUtf8());
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        // "-e" is given besides error_log because nginx opens a log before it has read its
        // configuration.
        startPinned(m_process, taskset, cores.server, findTool(QStringLiteral("nginx")),
                    {"-p", folder + u'/', "-e", folder + QStringLiteral("/error.log"), "-c",
                     folder + QStringLiteral("/nginx.conf")});
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            // Ready means both that the pid file can be read, which the destructor relies on, and
            // that the port answers. Any status will do: the root has no index page, so "/" may
            // well be answered with an error.
            if (pid() > 0 && fetch(m_port, "/").startsWith("HTTP/1.1"))
                return;
            QThread::msleep(50);
        }
        fail(QStringLiteral("nginx did not start; see ") + folder + QStringLiteral("/error.log"));
    }
    ~Nginx()
    {
        // The check for a positive number matters: kill() with 0 would signal the whole process
        // group, this bench included. SIGTERM to the master stops its worker too.
        if (const qint64 master = pid(); master > 0)
            ::kill(pid_t(master), SIGTERM);
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished();
    }
    quint16 port() const { return m_port; }

private:
    qint64 pid() const
    {
        QFile file(m_pidFile);
        // A missing, empty or half-written file gives 0, which both callers take as "no pid yet".
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }

    QString m_pidFile;
    quint16 m_port;
    QProcess m_process;
};

struct Run {
    double requestsPerSecond = 0;
    double p99Ms = 0;
};

// wrk picks the unit by size: "850" with "us" gives 0.85, "2.5" with "s" gives 2500, and "ms"
// falls through unchanged.
double milliseconds(const QString& value, const QString& unit)
{
    const double number = value.toDouble();
    if (unit == QLatin1String("us"))
        return number / 1000;
    if (unit == QLatin1String("s"))
        return number * 1000;
    if (unit == QLatin1String("m"))
        return number * 60000;
    return number;
}

class Load {
public:
    Load(const Cores& cores, QString taskset, QByteArray cookie)
        : m_cores(cores)
        , m_taskset(std::move(taskset))
        , m_wrk(findTool(QStringLiteral("wrk")))
        , m_cookie(std::move(cookie))
    {
    }

    Run run(const QString& url, const QString& script) const
    {
        // One thread per load core, but no more than the connections: 31 cores give 16 threads
        // with one connection each. Both servers get the same headers, the cookie included, so
        // their requests are equally heavy to parse.
        QStringList arguments{"-t", QString::number(std::min(m_cores.loadCount, kConnections)), "-c",
                              QString::number(kConnections), "-d", QString::fromLatin1(kRunSeconds), "--latency",
                              "-H", "Connection: close", "-H", QStringLiteral("Cookie: ") + QString::fromLatin1(m_cookie)};
        if (!script.isEmpty())
            arguments << "-s" << script;
        arguments << url;
        QProcess wrk;
        // Merged so that the text in a failure message also holds what wrk wrote to standard
        // error.
        wrk.setProcessChannelMode(QProcess::MergedChannels);
        startPinned(wrk, m_taskset, m_cores.load, m_wrk, arguments);
        wrk.waitForFinished(120000);
        const QString out = QString::fromUtf8(wrk.readAll());
        static const QRegularExpression rate(QStringLiteral("Requests/sec:\\s*([0-9.]+)"));
        // Starting at a line break ties the match to the 99% row of the latency table. The closing
        // \b keeps "m" (minutes) from matching the first letter of "ms".
        static const QRegularExpression p99(QStringLiteral("\\n\\s*99%\\s+([0-9.]+)(us|ms|s|m)\\b"));
        const QRegularExpressionMatch rateMatch = rate.match(out);
        const QRegularExpressionMatch p99Match = p99.match(out);
        // wrk exits with 0 even when the server answers with errors and only adds a "Non-2xx"
        // line, hence the text check. Both values go into one arg() call because chained calls
        // would take the "%2" of a "%2F" in the url for a placeholder.
        if (wrk.exitCode() != 0 || !rateMatch.hasMatch() || !p99Match.hasMatch() || out.contains("Non-2xx"))
            fail(QStringLiteral("wrk against %1 failed:\n%2").arg(url, out));
        return {rateMatch.captured(1).toDouble(), milliseconds(p99Match.captured(1), p99Match.captured(2))};
    }

private:
    Cores m_cores;
    QString m_taskset;
    QString m_wrk;
    QByteArray m_cookie;
};

// Sorts its own copy and needs at least one value: 210, 190, 200 gives 200.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Three alternating runs of each server; the medians reported as <name> and <name>-p99.
void compare(const QString& name, const Load& load, const QString& ours, const QString& nginx, const QString& script)
{
    std::vector<double> ourRates, ourP99, nginxRates, nginxP99;
    // Taking turns spreads drift, such as heat or background load, over both servers. The rate and
    // p99 medians are taken separately, so they can come from different rounds.
    for (int round = 0; round < kRounds; ++round) {
        const Run our = load.run(ours, script);
        const Run their = load.run(nginx, script);
        ourRates.push_back(our.requestsPerSecond);
        ourP99.push_back(our.p99Ms);
        nginxRates.push_back(their.requestsPerSecond);
        nginxP99.push_back(their.p99Ms);
    }
    bench::report(name, median(ourRates), median(nginxRates), QStringLiteral("req/s"), bench::Better::Higher);
    bench::report(name + QStringLiteral("-p99"), median(ourP99), median(nginxP99), QStringLiteral("ms"));
}

void runBench()
{
    const QString taskset = findTool(QStringLiteral("taskset"));
    // Looked up only to fail early, before the harness starts; Nginx and Load find their own paths
    // again.
    findTool(QStringLiteral("nginx"));
    findTool(QStringLiteral("wrk"));
    const Cores cores = pickCores();
    // Declared before the harness and nginx, so it is removed only after both have stopped using
    // it.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/varnel-server-bench.XXXXXX"));
    if (!scratch.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString www = scratch.filePath(QStringLiteral("www"));
    const QString nginxFolder = scratch.filePath(QStringLiteral("nginx"));
    QDir().mkpath(www);
    QDir().mkpath(nginxFolder);

    Harness harness(scratch.filePath(QStringLiteral("harness")), cores, taskset);
    const QString media = scratch.filePath(QStringLiteral("harness/media"));
    const QByteArray cookieHeader = "Cookie: " + harness.cookie() + "\r\n";
    const QByteArray bigTarget = "/file?path=" + QUrl::toPercentEncoding(media + QStringLiteral("/big.mp4"));
    const QByteArray listTarget = "/api/list?path=" + QUrl::toPercentEncoding(media + QStringLiteral("/list"));

    // nginx serves the same bytes: the big file through a link, the list's answer as a file.
    const QByteArray list = fetch(harness.port(), listTarget, cookieHeader);
    // Checked before the body is saved, or nginx would be measured serving an error page.
    if (!list.startsWith("HTTP/1.1 200"))
        fail(QStringLiteral("the harness did not list its folder"));
    writeFile(www + QStringLiteral("/list.json"), bodyOf(list));
    // A symbolic link, so both servers read one file and share its cached pages.
    if (!QFile::link(media + QStringLiteral("/big.mp4"), www + QStringLiteral("/big.mp4")))
        fail(QStringLiteral("can't link the big file"));
    std::printf("server bench: list answer %lld bytes; servers on core %s, wrk on %s\n",
                qlonglong(bodyOf(list).size()), qPrintable(cores.server.isEmpty() ? "any" : cores.server),
                qPrintable(cores.load.isEmpty() ? "any" : cores.load));
    std::fflush(stdout);

    Nginx nginx(nginxFolder, www, cores, taskset);
    // Both answer a range with its part only; otherwise the comparison means nothing.
    const QByteArray range = "Range: bytes=1048576-2097151\r\n";
    if (!fetch(harness.port(), bigTarget, cookieHeader + range).startsWith("HTTP/1.1 206")
        || !fetch(nginx.port(), "/big.mp4", range).startsWith("HTTP/1.1 206"))
        fail(QStringLiteral("a range request was not answered with 206"));

    const Load load(cores, taskset, harness.cookie());
    const QString ours = QStringLiteral("http://127.0.0.1:%1").arg(harness.port());
    const QString theirs = QStringLiteral("http://127.0.0.1:%1").arg(nginx.port());
    compare(QStringLiteral("server-range-1mib"), load, ours + QString::fromLatin1(bigTarget), theirs + "/big.mp4",
            QStringLiteral(VARNEL_BENCH_RANGE_SCRIPT));
    // The empty script leaves wrk repeating a plain GET of the url.
    compare(QStringLiteral("server-json-2kb"), load, ours + QString::fromLatin1(listTarget), theirs + "/list.json",
            QString());
}

} // namespace

int main(int argc, char** argv)
{
    // No event loop is run here: sockets and processes are driven by their blocking waitFor calls.
    QCoreApplication app(argc, argv);
    try {
        runBench();
    } catch (const Failure& failure) {
        std::fprintf(stderr, "server bench: %s\n", qPrintable(failure.message));
        return 1;
    }
    return 0;
}
