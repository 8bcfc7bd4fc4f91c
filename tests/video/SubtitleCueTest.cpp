/*
 * Checks how SubRip text becomes cues, which text is shown at a given time, and the cap on the
 * length of that text. Tables drive the parsing and the cap: each row is a test of its own that
 * parses a text and compares the cues or the text kept. The lookup tests parse a short text or
 * build SubtitleCues directly, then ask for single moments in seconds.
 */
#include "video/SubtitleCue.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace varnel;

namespace {

// Returns the cues by value, so they outlive the temporary that parse() gives.
std::vector<SubtitleCue> parsed(const char* text)
{
    return SubtitleCue::parse(QString::fromUtf8(text)).cues();
}

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct ParseCase {
    const char* name;
    const char* srt;
    std::vector<SubtitleCue> expected;
};

class SubtitleParse : public testing::TestWithParam<ParseCase> {};

TEST_P(SubtitleParse, GivesTheExpectedCues)
{
    // Compares whole lists, so a cue too many, one missing or a changed order fails as well as a
    // wrong time or text.
    EXPECT_EQ(parsed(GetParam().srt), GetParam().expected);
}

// Only a truly empty line ends a block; one of spaces becomes text. CR LF ends a line, a lone CR
// doesn't. Times need three parts, but short ones do: 1:2:3 is 3600 + 120 + 3 = 3723 s. A refused
// time line, an end not after its start, or text that is nothing but markup drops the cue.
// Removing "<b\nc>" from "a <b\nc> d" leaves both spaces. The byte order mark's literals are split
// because a hex escape would swallow the "1" or "B" after it.
const ParseCase kParseCases[] = {
    {"Empty", "", {}},
    {"NoArrow", "1\nhello\n\n2\nworld\n", {}},
    {"Standard", "1\n00:00:01,000 --> 00:00:04,000\nFirst line\nSecond line\n", {{1, 4, "First line\nSecond line"}}},
    {"CrLf", "1\r\n00:00:01,000 --> 00:00:02,500\r\nHi\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nThere\r\n",
     {{1, 2.5, "Hi"}, {3, 4, "There"}}},
    {"LoneCarriageReturns", "1\r00:00:01,000 --> 00:00:02,000\rHi\r\r2\r00:00:03,000 --> 00:00:04,000\rThere\r", {}},
    {"ByteOrderMarks", "\xEF\xBB\xBF" "1\n00:00:01,000 --> 00:00:02,000\nA\xEF\xBB\xBF" "B\n", {{1, 2, "AB"}}},
    {"NoNumberLine", "00:00:01,000 --> 00:00:02,000\nHi\n", {{1, 2, "Hi"}}},
    {"TextOnlyBlockSkipped", "1\n00:00:01,000 --> 00:00:02,000\nHi\n\nlost paragraph\n", {{1, 2, "Hi"}}},
    {"SpacesLineJoinsBlocks", "1\n00:00:01,000 --> 00:00:02,000\nHi\n   \n2\n00:00:03,000 --> 00:00:04,000\nThere\n",
     {{1, 2, "Hi\n   \n2\n00:00:03,000 --> 00:00:04,000\nThere"}}},
    {"PositionAfterEndRefused", "1\n00:00:01,000 --> 00:00:02,000 X1:10 X2:20\nHi\n", {}},
    {"SecondArrowRefused", "1\n00:00:01,000 --> 00:00:02,000 --> 00:00:03,000\nHi\n", {}},
    {"FullStopMilliseconds", "1\n00:00:01.250 --> 00:00:02.000\nHi\n", {{1.25, 2, "Hi"}}},
    {"TwoPartTimeRefused", "1\n01,000 --> 00:02,000\nHi\n", {}},
    {"ShortPartsAccepted", "1\n1:2:3 --> 1:2:4\nHi\n", {{3723, 3724, "Hi"}}},
    {"EndEqualsStartSkipped", "1\n00:00:02,000 --> 00:00:02,000\nHi\n", {}},
    {"EndBeforeStartSkipped", "1\n00:00:03,000 --> 00:00:02,000\nHi\n", {}},
    {"OnlyMarkupSkipped", "1\n00:00:01,000 --> 00:00:02,000\n<i></i>\n\n2\n00:00:03,000 --> 00:00:04,000\n{\\an8}\n", {}},
    {"MarkupRemoved", "1\n00:00:01,000 --> 00:00:02,000\n{\\an8}<i>Hi</i> <font\ncolor=\"red\">there</font> {kept}\n",
     {{1, 2, "Hi there {kept}"}}},
    {"UnmatchedBracketsKept", "1\n00:00:01,000 --> 00:00:02,000\n5 > 3, 2 <> 4\n\n2\n00:00:03,000 --> 00:00:04,000\na < b\n",
     {{1, 2, "5 > 3, 2 <> 4"}, {3, 4, "a < b"}}},
    {"TagAcrossLines", "1\n00:00:01,000 --> 00:00:02,000\na <b\nc> d\n", {{1, 2, "a  d"}}},
    {"OutOfOrderSortedStably", "1\n00:00:05,000 --> 00:00:06,000\nLate\n\n2\n00:00:01,000 --> 00:00:02,000\nA\n\n"
                               "3\n00:00:01,000 --> 00:00:03,000\nB\n",
     {{1, 2, "A"}, {1, 3, "B"}, {5, 6, "Late"}}},
    {"TrailingGarbageInPartRefused", "1\n00:00:01,000x --> 00:00:02,000\nHi\n", {}},
    {"LeadingSpaceInsidePartRefused", "1\n00: 00:01,000 --> 00:00:02,000\nHi\n", {}},
    {"NonFiniteRefused", "1\n00:00:inf --> 00:00:02,000\nHi\n", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SubtitleParse, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

// The start belongs to a cue and the end doesn't: 1.0 and 1.999 give "One", 2.0 gives nothing,
// like the gap up to 3.0.
TEST(SubtitleLookup, FindsTheCoveringCueByItsBounds)
{
    const SubtitleCues cues = SubtitleCue::parse(QStringLiteral(
        "1\n00:00:01,000 --> 00:00:02,000\nOne\n\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n"));
    struct {
        double time;
        std::optional<QString> text;
    } const cases[] = {{0.5, std::nullopt}, {1.0, "One"}, {1.999, "One"}, {2.0, std::nullopt},
                       {2.5, std::nullopt}, {3.0, "Two"}, {4.0, std::nullopt}, {100, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(SubtitleCue::lookup(cues, c.time), c.text) << c.time;
    // With no cues at all the answer is no text, not an empty string.
    EXPECT_EQ(SubtitleCue::lookup(SubtitleCues(), 1.0), std::nullopt);
}

TEST(SubtitleLookup, GivesEveryOverlappingCueInStartOrder)
{
    // A long cue under several short ones: a plain halving search would miss it.
    const SubtitleCues cues({{0, 100, "Sign"}, {1, 2, "A"}, {3, 4, "B"}, {5, 6, "C"}, {7, 8, "D"}});
    // At 7.5 both Sign (0 to 100) and D (7 to 8) are on; at 6.5 C has ended, and Sign must still
    // be found though three later cues started and ended since.
    EXPECT_EQ(SubtitleCue::lookup(cues, 7.5), QStringLiteral("Sign\nD"));
    EXPECT_EQ(SubtitleCue::lookup(cues, 6.5), QStringLiteral("Sign"));
    EXPECT_EQ(SubtitleCue::lookup(cues, 100), std::nullopt);

    // At 4 Inner is over while the cues before and after it in the list are still on, so the
    // search may not stop at the first cue that has ended.
    const SubtitleCues nested({{1, 5, "Outer"}, {2, 3, "Inner"}, {2.5, 10, "Third"}});
    EXPECT_EQ(SubtitleCue::lookup(nested, 2.7), QStringLiteral("Outer\nInner\nThird"));
    EXPECT_EQ(SubtitleCue::lookup(nested, 4), QStringLiteral("Outer\nThird"));
    EXPECT_EQ(SubtitleCue::lookup(nested, 6), QStringLiteral("Third"));
}

TEST(SubtitleParse, SurvivesLongRunsOfMarkupCharacters)
{
    // Neither "<" nor "{\" is ever closed here, so a reader that searches for the closer again
    // from each opener would be slow.
    QString text = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n<");
    text += QString(200000, u'a');
    text += QStringLiteral(" {\\") + QString(200000, u'b') + QStringLiteral("\nend");
    const auto cues = SubtitleCue::parse(text).cues();
    ASSERT_EQ(cues.size(), 1u);
    // The unclosed opener is kept; the text is cut at the cap.
    EXPECT_EQ(cues[0].text, u'<' + QString(SubtitleCue::kMaxTextLength - 1, u'a'));
}

// A cue keeps at most kMaxTextLength characters, and reading it stays linear in its length
// (runs of tag openers without a closer included).
struct LongCueCase {
    const char* name;
    QString text;
    QString kept;
};

class SubtitleLongCue : public testing::TestWithParam<LongCueCase> {};

TEST_P(SubtitleLongCue, KeepsAtMostTheCap)
{
    // One cue is expected in every row: text that is too long is cut, never a reason to drop the
    // cue.
    const auto cues = SubtitleCue::parse(QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n") + GetParam().text + u'\n').cues();
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].text, GetParam().kept);
}

// These stand before the table that copies them, since objects at namespace scope are initialised
// in file order.
const QString kCapOfA(SubtitleCue::kMaxTextLength, u'a');
const QString kAllButOneA(SubtitleCue::kMaxTextLength - 1, u'a');

// The cap counts what is left after markup is removed: "<i>" takes nothing from the letters kept.
// A cut can end below the cap: one letter short of it, a space would fill the last place but is
// trimmed, and the emoji needs two UTF-16 units where one fits, so it is left out whole.
const LongCueCase kLongCueCases[] = {
    {"AtTheCap", kCapOfA, kCapOfA},
    {"OneLongWord", QString(4'000'000, u'a'), kCapOfA},
    {"RunOfTagOpeners", QString(4'000'000, u'<'), QString(SubtitleCue::kMaxTextLength, u'<')},
    {"RunOfStyleOpeners", QStringLiteral("{\\").repeated(2'000'000), QStringLiteral("{\\").repeated(SubtitleCue::kMaxTextLength / 2)},
    {"MarkupBeforeTheCutDoesNotCount", QStringLiteral("<i>") + QString(2000, u'a') + QStringLiteral("</i>"), kCapOfA},
    {"SpaceAtTheCutTrimmed", kAllButOneA + QStringLiteral(" and more"), kAllButOneA},
    {"SurrogatePairNeverSplit", kAllButOneA + QString::fromUtf8("\xF0\x9F\x98\x80") + u'b', kAllButOneA},
};

INSTANTIATE_TEST_SUITE_P(Cases, SubtitleLongCue, testing::ValuesIn(kLongCueCases),
                         [](const testing::TestParamInfo<LongCueCase>& info) { return info.param.name; });

TEST(SubtitleLookup, CutsManyOverlappingCuesToTheCap)
{
    // All of these cover 0.5, so the joined text would be far over the cap.
    std::vector<SubtitleCue> many(43'878, SubtitleCue{0, 1, QStringLiteral("words words words words words words words words words ok")});
    // A different first text makes the order visible in the result.
    many.front().text = QStringLiteral("First");
    const auto text = SubtitleCue::lookup(SubtitleCues(std::move(many)), 0.5);
    ASSERT_TRUE(text);
    // Not an exact length, because a cut that falls on a line break leaves less than the cap.
    EXPECT_LE(text->size(), SubtitleCue::kMaxTextLength);
    EXPECT_TRUE(text->startsWith(QStringLiteral("First\nwords"))) << "not in start order";
    EXPECT_FALSE(text->endsWith(u'\n'));
}

} // namespace
