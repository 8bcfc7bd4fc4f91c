/*
 * Feeds literal lines of time and flags to the key frame parser and compares the exact list of
 * seconds it returns, one named test per table row.
 */
#include "mediatools/KeyframeReader.h"

#include <gtest/gtest.h>

using namespace varnel;

struct KeyframeCase {
    const char* name;
    QString text;
    QList<double> expected;
};

class KeyframeParseTest : public ::testing::TestWithParam<KeyframeCase> {};

TEST_P(KeyframeParseTest, ListsKeyFrameTimesAscending)
{
    EXPECT_EQ(KeyframeReader::parse(GetParam().text), GetParam().expected);
}

// A line counts when its flags start with K, so K__ passes and _K doesn't. 7.0,,K_ still gives
// 7.0, a repeated time stays twice, and inf or a leading space drops the line.
INSTANTIATE_TEST_SUITE_P(
    Texts, KeyframeParseTest,
    ::testing::Values(
        KeyframeCase{"KeyAndNonKey", "0.000000,K_\n0.041708,__\n2.002000,K_\n", {0.0, 2.002}},
        KeyframeCase{"DescendingAndRepeated", "4.0,K_\n2.0,K_\n4.0,K__\n", {2.0, 4.0, 4.0}},
        KeyframeCase{"SkipsBadLines", "N/A,K_\n3.5\n1.5,_K\n 2.5,K_\n,K_\n6.0,K_,extra\n7.0,,K_\ninf,K_\n",
                     {6.0, 7.0}},
        KeyframeCase{"CarriageReturns", "0.000000,K_\r0.041708,__\r\n2.002000,K_\r", {0.0, 2.002}},
        KeyframeCase{"OtherLineSeparators", QString::fromUtf16(u"1.0,K_\u20282.0,K_\u00853.0,K_\f4.0,K_"), {1.0, 2.0, 3.0, 4.0}},
        KeyframeCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });
