#include "mediatools/FFmpegErrorOutput.h"

#include <QRegularExpression>
#include <QString>

namespace varnel {
namespace {

bool isBannerLine(const QByteArray& line)
{
    if (line.startsWith("ffmpeg version "))
        return true;
    // The banner's other lines are indented; an error line that happens to say "built with"
    // is not.
    if (!line.startsWith(' '))
        return false;
    const QByteArray text = line.trimmed();
    if (text.startsWith("built with ") || text.startsWith("built on ") || text.startsWith("configuration:"))
        return true;
    static const QRegularExpression kLibraryVersions(
        QStringLiteral(R"(^lib\w+\s+\d+\.\s*\d+\.\s*\d+\s*/\s*\d+\.\s*\d+\.\s*\d+$)"));
    return kLibraryVersions.match(QString::fromLatin1(text)).hasMatch();
}

bool isStatisticsLine(const QByteArray& line)
{
    QByteArray text = line.trimmed();
    // Newer ffmpeg puts the output's log context ("[out#0/mp4 @ 0x…] ") before the closing sizes.
    if (text.startsWith('[')) {
        const qsizetype contextEnd = text.indexOf("] ");
        if (contextEnd > 0)
            text = text.mid(contextEnd + 2).trimmed();
    }
    if ((text.startsWith("frame=") || text.startsWith("size=") || text.startsWith("Lsize=")) && text.contains("time="))
        return true;
    return text.startsWith("video:") && text.contains("muxing overhead");
}

} // namespace

QByteArray withoutBannerAndStatistics(const QByteArray& errorOutput)
{
    QByteArray kept;
    kept.reserve(errorOutput.size());
    qsizetype start = 0;
    while (start < errorOutput.size()) {
        qsizetype end = start;
        while (end < errorOutput.size() && errorOutput[end] != '\n' && errorOutput[end] != '\r')
            ++end;
        const QByteArray line = errorOutput.mid(start, end - start);
        const qsizetype next = end < errorOutput.size() ? end + 1 : end; // with its line end
        if (!isBannerLine(line) && !isStatisticsLine(line))
            kept += errorOutput.mid(start, next - start);
        start = next;
    }
    return kept;
}

} // namespace varnel
