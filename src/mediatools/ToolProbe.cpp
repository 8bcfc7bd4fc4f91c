/*
 * Starts a tool with "-version", collects its standard output under a deadline and accepts it only
 * if its first non-blank line names the expected tool. Output is drained while the child runs, and
 * nothing is parsed until it has exited cleanly.
 */
#include "mediatools/ToolProbe.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringDecoder>

namespace varnel {

std::optional<ToolProbe::Report> ToolProbe::run(const QString& executable, const QString& toolName)
{
    QProcess process;
    process.setProgram(executable);
    process.setArguments({QStringLiteral("-version")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kTimeLimitMs))
        return std::nullopt;

    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    bool finished = false;
    while (!finished) {
        // What is left of the limit shrinks each round: after 3000 ms, a wait may last 7000 ms at
        // most.
        const qint64 leftMs = kTimeLimitMs - clock.elapsed();
        if (leftMs <= 0)
            break;
        if (process.state() == QProcess::NotRunning) {
            finished = true;
        } else if (!process.waitForReadyRead(int(leftMs))) {
            // No new data can mean an exit, closed output or a timeout, so the rest of the time
            // goes to waiting for the exit.
            finished = process.state() == QProcess::NotRunning
                || process.waitForFinished(int(std::max<qint64>(0, kTimeLimitMs - clock.elapsed())));
        }
        output.append(process.readAllStandardOutput());
    }
    if (!finished) {
        process.kill();
        process.waitForFinished(-1);
        return std::nullopt;
    }
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(output);
    if (decoder.hasError())
        return std::nullopt;
    const QString prefix = toolName.toLower() + QStringLiteral(" version");
    for (const QString& line : text.split(u'\n')) {
        QString trimmed = line;
        if (trimmed.endsWith(u'\r'))
            trimmed.chop(1);
        if (trimmed.trimmed().isEmpty())
            continue;
        // The first non-blank line decides: "ffprobe version 7" fails for `toolName` "ffmpeg", and
        // later lines aren't tried.
        if (!trimmed.toLower().startsWith(prefix))
            return std::nullopt;
        return Report{executable, trimmed};
    }
    return std::nullopt;
}

} // namespace varnel
