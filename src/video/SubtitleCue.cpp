#include "video/SubtitleCue.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace varnel {
namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\n' || u == '\r' || u == '\v' || u == '\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Trims spaces, tabs and other Unicode spaces but keeps line breaks, so a lone carriage
// return still spoils a timestamp.
QString trimmedKeepingLineBreaks(const QString& piece)
{
    auto isBlank = [](QChar c) { return c.isSpace() && !isLineBreak(c); };
    qsizetype first = 0;
    qsizetype last = piece.size();
    while (first < last && isBlank(piece[first]))
        ++first;
    while (last > first && isBlank(piece[last - 1]))
        --last;
    return piece.mid(first, last - first);
}

// Removes "<…>" tags (at least one character inside, may span lines) and "{\…}" style
// overrides, scanning once from the left like a global regular-expression replace; no
// std::regex, whose recursion overflows on long runs. Once no closing character is left, later
// openers are kept without searching again, so a run of openers stays linear.
QString withoutMarkup(const QString& text)
{
    QString tagless;
    tagless.reserve(text.size());
    bool closeLeft = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (closeLeft && text[i] == u'<' && i + 1 < text.size() && text[i + 1] != u'>') {
            const qsizetype close = text.indexOf(u'>', i + 1);
            if (close >= 0) {
                i = close;
                continue;
            }
            closeLeft = false;
        }
        tagless.append(text[i]);
    }
    QString plain;
    plain.reserve(tagless.size());
    closeLeft = true;
    for (qsizetype i = 0; i < tagless.size(); ++i) {
        if (closeLeft && tagless[i] == u'{' && i + 1 < tagless.size() && tagless[i + 1] == u'\\') {
            const qsizetype close = tagless.indexOf(u'}', i + 2);
            if (close >= 0) {
                i = close;
                continue;
            }
            closeLeft = false;
        }
        plain.append(tagless[i]);
    }
    return plain;
}

// `text` cut to kMaxTextLength, never between the halves of a surrogate pair, and trimmed
// again when cut.
QString capped(QString text)
{
    if (text.size() <= SubtitleCue::kMaxTextLength)
        return text;
    qsizetype length = SubtitleCue::kMaxTextLength;
    if (text[length - 1].isHighSurrogate())
        --length;
    text.truncate(length);
    return text.trimmed();
}

// strtod in the POSIX locale; the whole piece must be a number and nothing else.
std::optional<double> posixNumber(const QString& piece)
{
    if (piece.isEmpty() || piece[0].isSpace())
        return std::nullopt;
    static const locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = piece.toUtf8();
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, posix);
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

std::optional<SubtitleCue> cueOf(const QString& block)
{
    QStringList lines = block.split(u'\n', Qt::SkipEmptyParts);
    const auto timeLine = std::find_if(lines.cbegin(), lines.cend(),
                                       [](const QString& line) { return line.contains(QLatin1String("-->")); });
    if (timeLine == lines.cend())
        return std::nullopt;
    const QStringList pieces = timeLine->split(QLatin1String("-->"));
    if (pieces.size() != 2)
        return std::nullopt;
    const auto start = SubtitleCue::parseTimestamp(trimmedKeepingLineBreaks(pieces[0]));
    const auto end = SubtitleCue::parseTimestamp(trimmedKeepingLineBreaks(pieces[1]));
    if (!start || !end || !(*end > *start))
        return std::nullopt;
    const QStringList textLines(timeLine + 1, lines.cend());
    const QString text = capped(withoutMarkup(textLines.join(u'\n')).trimmed());
    if (text.isEmpty())
        return std::nullopt;
    return SubtitleCue{*start, *end, text};
}

} // namespace

SubtitleCues::SubtitleCues(std::vector<SubtitleCue> cues)
    : m_cues(std::move(cues))
{
    m_latestEndSoFar.reserve(m_cues.size());
    double latest = -INFINITY;
    for (const SubtitleCue& cue : m_cues) {
        latest = std::max(latest, cue.end);
        m_latestEndSoFar.push_back(latest);
    }
}

SubtitleCues SubtitleCue::parse(const QString& text)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.remove(QChar(0xFEFF));
    std::vector<SubtitleCue> cues;
    for (const QString& block : normalised.split(QLatin1String("\n\n"))) {
        if (auto cue = cueOf(block))
            cues.push_back(std::move(*cue));
    }
    std::stable_sort(cues.begin(), cues.end(), [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; });
    return SubtitleCues(std::move(cues));
}

std::optional<double> SubtitleCue::parseTimestamp(const QString& text)
{
    QString decimal = text;
    decimal.replace(u',', u'.');
    const QStringList parts = decimal.split(u':', Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return std::nullopt;
    const auto hours = posixNumber(parts[0]);
    const auto minutes = posixNumber(parts[1]);
    const auto seconds = posixNumber(parts[2]);
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    const double total = *hours * 3600 + *minutes * 60 + *seconds;
    if (!std::isfinite(total))
        return std::nullopt;
    return total;
}

std::optional<QString> SubtitleCue::lookup(const SubtitleCues& list, double seconds)
{
    const std::vector<SubtitleCue>& cues = list.m_cues;
    // The last cue starting at or before the time; every covering cue is at or before it.
    const auto after = std::upper_bound(cues.begin(), cues.end(), seconds,
                                        [](double t, const SubtitleCue& cue) { return t < cue.start; });
    std::vector<const QString*> covering;
    for (auto i = after - cues.begin() - 1; i >= 0 && list.m_latestEndSoFar[size_t(i)] > seconds; --i) {
        if (seconds < cues[size_t(i)].end)
            covering.push_back(&cues[size_t(i)].text);
    }
    if (covering.empty())
        return std::nullopt;
    QString text = *covering.back();
    for (auto it = covering.rbegin() + 1; it != covering.rend() && text.size() < kMaxTextLength; ++it)
        text += u'\n' + **it;
    return capped(std::move(text));
}

} // namespace varnel
