#include "library/PathOrder.h"

#include <QCollator>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace varnel {
namespace {

using path_order::finderCompare;
using path_order::plainCompare;

int sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(PathOrder, FilesOrderIsNumericAndCaseInsensitive)
{
    EXPECT_LT(finderCompare(u"Track 2.mp3", u"Track 10.mp3"), 0);
    EXPECT_LT(finderCompare(u"9 x.mp3", u"10 x.mp3"), 0);
    EXPECT_EQ(finderCompare(u"ABBA", u"abba"), 0);
    EXPECT_LT(finderCompare(u"abba", u"ABBA Gold"), 0);
    EXPECT_LT(finderCompare(u"Disc 2", u"Disc 10"), 0);
    EXPECT_LT(finderCompare(u"eclair", u"\u00e9clair z"), 0);
}

// The ASCII fast path must agree with the collator it stands in for.
TEST(PathOrder, AsciiFastPathAgreesWithTheCollator)
{
    QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QString alphabet = QStringLiteral("aAbB zZ019_-.,()&'+~");
    QRandomGenerator random(20240611);
    const auto make = [&] {
        QString text;
        const int length = int(random.bounded(1, 8));
        for (int i = 0; i < length; ++i)
            text += alphabet[int(random.bounded(alphabet.size()))];
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        const QString a = make() + make();
        // Every other pair shares a start, which the comparison skips (digit runs included).
        const QString b = i % 2 ? a.left(qsizetype(random.bounded(a.size() + 1))) + make() : make();
        const int expected = sign(collator.compare(a, b));
        ASSERT_EQ(sign(finderCompare(a, b)), expected) << "'" << a.toStdString() << "' vs '" << b.toStdString() << "'";
        ASSERT_EQ(sign(finderCompare(path_order::finderName(a), path_order::finderName(b))), expected);
    }
}

TEST(PathOrder, PlainOrderIsComposedCodePointOrder)
{
    EXPECT_LT(plainCompare(u"/m/B.mp3", u"/m/a.mp3"), 0);
    EXPECT_LT(plainCompare(u"/m/a/z.mp3", u"/m/b.mp3"), 0);
    // e + combining acute is the same as the composed é.
    EXPECT_EQ(plainCompare(u"/m/e\u0301.mp3", u"/m/\u00e9.mp3"), 0);
    // A character above U+FFFF sorts after U+FFFD, unlike UTF-16 unit order.
    EXPECT_LT(plainCompare(u"/m/\uFFFD", u"/m/\U0001F3B5"), 0);
    EXPECT_EQ(plainCompare(u"same", u"same"), 0);
}

} // namespace
} // namespace varnel
