#include "library/PathOrder.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace varnel::path_order {
namespace {

QLocale finderLocale()
{
    const QLocale system;
    if (system.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return system;
}

// The collator is not safe to share between threads; each thread keeps its own.
QCollator& collator()
{
    thread_local QCollator instance = [] {
        QCollator made(finderLocale());
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return instance;
}

// For printable ASCII the collation of an English locale at secondary strength reduces to the
// primary weight of each character (case folded) with digit runs compared by value. The
// weights are read from the collator once, so the fast path agrees with it; names with other
// characters, or under other languages (which may have contractions such as Czech "ch"), go to
// the collator.
struct AsciiRanks {
    bool usable = false;
    std::array<int, 128> rank{};
};

const AsciiRanks& asciiRanks()
{
    static const AsciiRanks ranks = [] {
        AsciiRanks made;
        if (finderLocale().language() != QLocale::English)
            return made;
        QCollator probe(finderLocale());
        probe.setCaseSensitivity(Qt::CaseInsensitive);
        QList<char> characters;
        for (char c = 0x20; c < 0x7f; ++c) {
            if (c < '0' || c > '9')
                characters.append(c);
        }
        std::stable_sort(characters.begin(), characters.end(), [&](char a, char b) {
            return probe.compare(QString(QLatin1Char(a)), QString(QLatin1Char(b))) < 0;
        });
        int next = 0;
        for (qsizetype i = 0; i < characters.size(); ++i) {
            if (i > 0 && probe.compare(QString(QLatin1Char(characters[i - 1])), QString(QLatin1Char(characters[i]))) != 0)
                ++next;
            made.rank[size_t(characters[i])] = next;
        }
        // Digits (compared as numbers) sort after punctuation and before letters.
        const int digitRank = made.rank[size_t('a')];
        for (char c = 'a'; c <= 'z'; ++c) {
            made.rank[size_t(c)] += 1;
            made.rank[size_t(c - 'a' + 'A')] = made.rank[size_t(c)];
        }
        for (char c = '0'; c <= '9'; ++c)
            made.rank[size_t(c)] = digitRank;
        made.usable = probe.compare(QStringLiteral("9"), QStringLiteral("a")) < 0
            && probe.compare(QStringLiteral("-"), QStringLiteral("0")) < 0;
        return made;
    }();
    return ranks;
}

bool isPrintableAscii(QStringView text)
{
    // Without an early exit, so the compiler may take several units per step.
    const char16_t* units = text.utf16();
    bool printable = true;
    for (qsizetype i = 0; i < text.size(); ++i)
        printable &= char16_t(units[i] - 0x20) <= 0x5e;
    return printable;
}

// The length of the common start of two runs of UTF-16 units, four units at a time.
qsizetype commonPrefix(const char16_t* a, const char16_t* b, qsizetype size)
{
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        std::uint64_t wordA;
        std::uint64_t wordB;
        std::memcpy(&wordA, a + i, sizeof wordA);
        std::memcpy(&wordB, b + i, sizeof wordB);
        if (wordA != wordB)
            break;
    }
    while (i < size && a[i] == b[i])
        ++i;
    return i;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

int asciiFinderCompare(QStringView a, QStringView b, const AsciiRanks& ranks)
{
    // Equal units have equal ranks: start at the first difference, or at the start of the
    // digit run it falls in (runs are compared whole, by value).
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t* unitsA = a.utf16();
    const char16_t* unitsB = b.utf16();
    qsizetype start = commonPrefix(unitsA, unitsB, common);
    while (start > 0 && isDigit(unitsA[start - 1]))
        --start;
    qsizetype i = start;
    qsizetype j = start;
    while (i < a.size() && j < b.size()) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[j].unicode();
        if (isDigit(ca) && isDigit(cb)) {
            // Compare the two digit runs by value: skip leading zeros, then length, then digits.
            qsizetype ia = i;
            qsizetype jb = j;
            while (ia < a.size() && a[ia] == u'0')
                ++ia;
            while (jb < b.size() && b[jb] == u'0')
                ++jb;
            qsizetype ea = ia;
            qsizetype eb = jb;
            while (ea < a.size() && isDigit(a[ea].unicode()))
                ++ea;
            while (eb < b.size() && isDigit(b[eb].unicode()))
                ++eb;
            if (ea - ia != eb - jb)
                return ea - ia < eb - jb ? -1 : 1;
            for (qsizetype k = 0; k < ea - ia; ++k) {
                if (a[ia + k] != b[jb + k])
                    return a[ia + k].unicode() < b[jb + k].unicode() ? -1 : 1;
            }
            i = ea;
            j = eb;
            continue;
        }
        const int ra = ranks.rank[ca];
        const int rb = ranks.rank[cb];
        if (ra != rb)
            return ra < rb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Code-point order of UTF-16 text: surrogates (code points above U+FFFF) sort after every
// other unit.
inline char16_t codePointRankOfUnit(char16_t unit)
{
    if (unit >= 0xd800) {
        if (unit >= 0xe000)
            return char16_t(unit - 0x800);
        return char16_t(unit + 0x2000);
    }
    return unit;
}

int codePointCompare(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ua = a[i].unicode();
        const char16_t ub = b[i].unicode();
        if (ua != ub)
            return codePointRankOfUnit(ua) < codePointRankOfUnit(ub) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool surelyComposed(QStringView text)
{
    // Nothing below U+0300 composes with a neighbour or decomposes.
    for (QChar c : text) {
        if (c.unicode() >= 0x300)
            return false;
    }
    return true;
}

} // namespace

FinderName finderName(QStringView text)
{
    return finderName(text, isPrintableAscii(text));
}

FinderName finderName(QStringView text, bool printableAscii)
{
    return FinderName{text, printableAscii && asciiRanks().usable};
}

int finderCompare(const FinderName& a, const FinderName& b)
{
    if (a.fast && b.fast)
        return asciiFinderCompare(a.text, b.text, asciiRanks());
    return collator().compare(a.text, b.text);
}

int finderCompare(QStringView a, QStringView b)
{
    const AsciiRanks& ranks = asciiRanks();
    if (ranks.usable && isPrintableAscii(a) && isPrintableAscii(b))
        return asciiFinderCompare(a, b, ranks);
    return collator().compare(a, b);
}

QString composed(const QString& text)
{
    if (surelyComposed(text))
        return text;
    return text.normalized(QString::NormalizationForm_C);
}

int plainCompare(QStringView a, QStringView b)
{
    if (surelyComposed(a) && surelyComposed(b))
        return codePointCompare(a, b);
    return codePointCompare(composed(a.toString()), composed(b.toString()));
}

} // namespace varnel::path_order
