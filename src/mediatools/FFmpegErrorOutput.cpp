#include "mediatools/FFmpegErrorOutput.h"

#include "mediatools/Utf8Tail.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>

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

// The line's text after its log context ("[out#0/mp4 @ 0x…] ", "[libx264 @ 0x…] "), and that
// context's name ("out#0/mp4", "libx264"); an empty name when the line has none.
struct LoggedLine {
    QByteArray context;
    QByteArray text;
};

LoggedLine logged(const QByteArray& line)
{
    const QByteArray text = line.trimmed();
    if (text.startsWith('[')) {
        const qsizetype contextEnd = text.indexOf("] ");
        if (contextEnd > 0) {
            const QByteArray context = text.mid(1, contextEnd - 1);
            const qsizetype at = context.indexOf(" @ ");
            return {at > 0 ? context.left(at) : context, text.mid(contextEnd + 2).trimmed()};
        }
    }
    return {{}, text};
}

bool isStatisticsLine(const LoggedLine& line)
{
    const QByteArray& text = line.text;
    if ((text.startsWith("frame=") || text.startsWith("size=") || text.startsWith("Lsize=")) && text.contains("time="))
        return true;
    return text.startsWith("video:") && text.contains("muxing overhead");
}

// What libx264, x265 and the AAC encoder print when they close: counts, averages and rates,
// never a fault. An encoder's error ("[libx264 @ …] width not divisible by 2") stays.
bool isEncoderSummaryLine(const QByteArray& line, const LoggedLine& logged)
{
    if (line.trimmed() == "Conversion failed!")
        return true;
    if (line.trimmed().startsWith("x265 [info]:"))
        return true;
    static const QRegularExpression kFramesLeft(QStringLiteral(R"(^\d+ frames left in the queue on closing$)"));
    if (kFramesLeft.match(QString::fromLatin1(logged.text)).hasMatch())
        return true;
    // x265's closing line, printed without a context.
    static const QRegularExpression kX265Encoded(
        QStringLiteral(R"(^encoded \d+ frames in [\d.]+s \([\d.]+ fps\), [\d.]+ kb/s, Avg QP:[\d.]+$)"));
    if (logged.context.isEmpty() && kX265Encoded.match(QString::fromLatin1(logged.text)).hasMatch())
        return true;
    if (logged.context == "aac")
        return logged.text.startsWith("Qavg:");
    if (logged.context != "libx264" && logged.context != "libx265")
        return false;
    static const char* const kSummaries[] = {
        "frame I:", "frame P:", "frame B:", "consecutive B-frames:", "mb I ", "mb P ", "mb B ", "8x8 transform",
        "coded y,", "i16 v,h,dc,p:", "i8 v,h,dc", "i4 v,h,dc", "i8c dc,h,v,p:", "Weighted P-Frames:", "ref P L0:",
        "ref P L1:", "ref B L0:", "ref B L1:", "direct mvs", "kb/s:", "final ratefactor:", "using cpu capabilities:",
        "profile ", "264 - core", "using SAR=",
    };
    for (const char* summary : kSummaries) {
        if (logged.text.startsWith(summary))
            return true;
    }
    return false;
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

struct Line {
    QByteArray text;    // without its end
    QByteArray withEnd; // with its end
};

QList<Line> linesOf(const QByteArray& output)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < output.size()) {
        qsizetype end = start;
        while (end < output.size() && !isLineEnd(output[end]))
            ++end;
        const qsizetype next = end < output.size() ? end + 1 : end;
        lines.append({output.mid(start, end - start), output.mid(start, next - start)});
        start = next;
    }
    return lines;
}

// Whether the unindented `line` opens one of ffmpeg's listings: "Input #0, ogg, from '<path>':"
// or "Output #0, mp4, to '<path>':".
bool opensListing(const QByteArray& line)
{
    if (line.startsWith(' ') || line.startsWith('\t'))
        return false;
    const QByteArray text = logged(line).text;
    return (text.startsWith("Input #") && text.contains(", from '")) || (text.startsWith("Output #") && text.contains(", to '"));
}

// Whether line `index` closes a listing's quoted path: it ends with "':" and the listing's
// indented body ("  Duration: …", "  Metadata:", "  Stream #…") or the output's end follows.
bool closesQuotedPath(const QList<Line>& lines, qsizetype index)
{
    return lines[index].text.endsWith("':")
        && (index + 1 == lines.size() || lines[index + 1].text.startsWith("  "));
}

// Which lines carry a listing's path, the opening line included. ffmpeg prints the path as it
// was given: a line break in a file's name continues it on lines of their own, unindented,
// that may read like ffmpeg's own ("Error closing file.ogg':"). They run to the line that
// closes the quote. Output kept from its end may begin inside such a path: the lines before
// the first listing up to one that closes a quote are its rest.
QList<bool> quotedPathLines(const QList<Line>& lines)
{
    QList<bool> quoted(lines.size(), false);
    const auto markThrough = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i <= to; ++i)
            quoted[i] = true;
    };
    qsizetype index = 0;
    for (qsizetype i = 0; i < lines.size() && !opensListing(lines[i].text); ++i) {
        if (closesQuotedPath(lines, i)) {
            markThrough(0, i);
            index = i + 1;
            break;
        }
    }
    while (index < lines.size()) {
        if (!opensListing(lines[index].text)) {
            ++index;
            continue;
        }
        // A name may itself hold "':" before a line break: the quote closes where the
        // listing's body follows, else at the first "':".
        qsizetype close = -1;
        for (qsizetype i = index; i < lines.size() && close < 0; ++i) {
            if (closesQuotedPath(lines, i))
                close = i;
        }
        for (qsizetype i = index; i < lines.size() && close < 0; ++i) {
            if (lines[i].text.endsWith("':"))
                close = i;
        }
        if (close < 0)
            close = index;
        markThrough(index, close);
        index = close + 1;
    }
    return quoted;
}

// Calls `visit` with each line of `output` (without its end), the line with its end, and
// whether it carries a listing's path (quotedPathLines).
void forEachLine(const QByteArray& output,
                 const std::function<void(const QByteArray&, const QByteArray&, bool quoted)>& visit)
{
    const QList<Line> lines = linesOf(output);
    const QList<bool> quoted = quotedPathLines(lines);
    for (qsizetype i = 0; i < lines.size(); ++i)
        visit(lines[i].text, lines[i].withEnd, quoted[i]);
}

} // namespace

QByteArray withoutBannerAndStatistics(const QByteArray& errorOutput)
{
    QByteArray kept;
    kept.reserve(errorOutput.size());
    forEachLine(errorOutput, [&kept](const QByteArray& line, const QByteArray& withEnd, bool quoted) {
        const LoggedLine parts = logged(line);
        if (quoted || (!isBannerLine(line) && !isStatisticsLine(parts) && !isEncoderSummaryLine(line, parts)))
            kept += withEnd;
    });
    return kept;
}

QByteArray errorTextTail(const QByteArray& errorOutput, qsizetype maxBytes)
{
    const QByteArray kept = withoutBannerAndStatistics(errorOutput);
    QByteArray tail = utf8Tail(kept, maxBytes);
    if (tail.size() == kept.size() || isLineEnd(kept[kept.size() - tail.size() - 1]))
        return tail;
    // Cut inside a line: the text starts at the next whole line, when there is one.
    qsizetype lineEnd = 0;
    while (lineEnd < tail.size() && !isLineEnd(tail[lineEnd]))
        ++lineEnd;
    const QByteArray rest = tail.mid(lineEnd + 1);
    return rest.trimmed().isEmpty() ? tail : rest;
}

namespace {

// Whether one of ffmpeg's own lines in `errorOutput` opens with one of `openings` or ends with
// one of `endings`. ffmpeg's own error lines begin at the line's start, after their log
// context: "Error writing trailer of <path>: <reason>", "av_interleaved_write_frame():
// <reason>", "<path>: <reason>". The input and output listings and the tags they show are
// indented ("    title           : …") or quote their path ("Input #0, ogg, from '…':", on as
// many lines as the path has), so a phrase in a file's name or a tag's value never counts.
bool hasOwnLine(const QByteArray& errorOutput, const QByteArrayList& openings, const QByteArrayList& endings)
{
    bool found = false;
    forEachLine(errorOutput, [&](const QByteArray& line, const QByteArray&, bool quoted) {
        if (found || quoted || line.isEmpty() || line.startsWith(' ') || line.startsWith('\t'))
            return;
        const QByteArray text = logged(line).text;
        if (text.startsWith("Input #") || text.startsWith("Output #"))
            return;
        for (const QByteArray& opening : openings)
            found = found || text.startsWith(opening);
        for (const QByteArray& ending : endings)
            found = found || text.endsWith(ending);
    });
    return found;
}

} // namespace

bool reportsWriteError(const QByteArray& errorOutput)
{
    static const QByteArrayList kWriteFailures{
        "Error writing trailer", "Error writing header",  "Could not write header", "av_interleaved_write_frame()",
        "Error muxing a packet", "Error closing file",    "Error submitting a packet to the muxer",
    };
    static const QByteArrayList kWriteReasons{": No space left on device", ": Disk quota exceeded", ": File too large"};
    return hasOwnLine(errorOutput, kWriteFailures, kWriteReasons);
}

bool reportsFullDisk(const QByteArray& errorOutput)
{
    return hasOwnLine(errorOutput, {}, {"No space left on device", "Disk quota exceeded"});
}

} // namespace varnel
