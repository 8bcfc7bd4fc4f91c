/*
 * Makes random pairing codes and tokens, and compares a typed code with the expected one.
 * codesMatch() passes both through normalise(), so case, spaces and hyphens don't count: "ab-cd
 * 23" matches "ABCD23".
 */
#include "server/Pairing.h"

#include "platform/Crypto.h"

#include <QTextBoundaryFinder>

namespace varnel::Pairing {

namespace {

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // toNextBoundary() gives -1 once the end is passed, so empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

QString makeCode(int length)
{
    Q_ASSERT(length >= 0);
    static_assert(sizeof(kCodeAlphabet) - 1 == 32);
    // 32 divides 256, so the low five bits of a random byte are uniform over the alphabet:
    // rejection sampling never has to reject.
    const QByteArray bytes = crypto::randomBytes(length);
    QString code;
    code.reserve(length);
    // Byte 0xE3, for example, keeps 3 in its low five bits and gives "D".
    for (const char byte : bytes)
        code += QChar::fromLatin1(kCodeAlphabet[static_cast<unsigned char>(byte) & 31]);
    return code;
}

QString makeToken()
{
    return QString::fromLatin1(
        crypto::randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString normalise(const QString& text)
{
    QString upper = text.toUpper();
    upper.removeIf([](QChar c) { return c.isSpace() || c == u'-'; });
    return upper;
}

bool codesMatch(const QString& typed, const QString& expected)
{
    const QString a = normalise(typed);
    const QString b = normalise(expected);
    // An empty expected code matches nothing, not even empty input.
    if (b.isEmpty() || graphemeCount(a) != graphemeCount(b))
        return false;
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    // Equal grapheme counts can still differ in bytes: "É" takes two and "E" one. The loop below
    // indexes both arrays up to left's size, so the sizes must agree first.
    if (left.size() != right.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype at = 0; at < left.size(); ++at)
        difference |= static_cast<unsigned char>(left[at] ^ right[at]);
    return difference == 0;
}

} // namespace varnel::Pairing
