/*
 * Checks pairing codes and tokens from both ends: what the generators produce, and which typed
 * codes count as a match. The generated values are random, so those tests look at length, form and
 * character set, while matching runs a table against one fixed code.
 */
#include "server/Pairing.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace varnel {
namespace {

TEST(PairingCode, DrawsFromTheAlphabetOnly)
{
    QSet<QChar> seen;
    for (int round = 0; round < 200; ++round) {
        const QString code = Pairing::makeCode(6);
        ASSERT_EQ(code.size(), 6);
        for (const QChar c : code) {
            EXPECT_TRUE(QString::fromLatin1(Pairing::kCodeAlphabet).contains(c)) << code.toStdString();
            seen.insert(c);
        }
    }
    // Holds only for an alphabet of exactly 32 different characters. With even draws, one
    // character is missed with a chance of (31/32)^1200, about 3e-17, so randomness won't fail
    // this.
    EXPECT_EQ(seen.size(), 32); // 1200 draws reach every character
    EXPECT_TRUE(Pairing::makeCode(0).isEmpty());
}

TEST(PairingToken, Is43Base64UrlCharactersAndNeverRepeats)
{
    const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const QString first = Pairing::makeToken();
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(Pairing::makeToken(), first);
}

TEST(PairingCodesMatch, IgnoresCaseBlanksAndDashesOnly)
{
    struct Case {
        QString typed;
        bool matches;
    };
    const QString expected = QStringLiteral("AB3CD7");
    const Case cases[] = {
        {"AB3CD7", true},
        {"ab3cd7", true},
        {" ab3-cd7\t", true},
        {"A\nB-3 C\r\nD-7", true},
        {"--AB3CD7--", true},
        {QStringLiteral("AB3CD7").replace(u' ', u' '), true},
        {"AB3CD", false},
        {"AB3CD77", false},
        {"", false},
        {"AB3CD1", false},
        {QStringLiteral("AB3CD7") + QChar(0x0301), false}, // a combining mark on the last letter
        {QStringLiteral("AB3CD") + QChar(0xFF17), false},   // a full-width seven
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pairing::codesMatch(c.typed, expected), c.matches) << c.typed.toStdString();
    // Equal but empty codes must not match, and the next line shows that input which only becomes
    // empty by normalising doesn't either.
    EXPECT_FALSE(Pairing::codesMatch(QString(), QString()));
    EXPECT_FALSE(Pairing::codesMatch(QStringLiteral("-"), QStringLiteral(" - ")));
    // Upper-casing can lengthen the text: "ß" becomes "SS".
    EXPECT_EQ(Pairing::normalise(QStringLiteral("straße - x")), QStringLiteral("STRASSEX"));
}

} // namespace
} // namespace varnel
