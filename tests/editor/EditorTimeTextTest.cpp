#include "editor/EditorTimeText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnel;

TEST(EditorTimeTextTest, TenthsRoundedBeforeTheSplit)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0:00.0"},
        {0.04, "0:00.0"},
        {0.05, "0:00.1"},
        {9.96, "0:10.0"},
        {59.95, "1:00.0"},
        {61.04, "1:01.0"},
        {600, "10:00.0"},
        {3599.94, "59:59.9"},
        {3599.95, "1:00:00.0"},
        {3725.25, "1:02:05.3"},
        {36000, "10:00:00.0"},
        {90000, "25:00:00.0"}, // hours don't wrap at a day
        {-1, "0:00.0"},
        {-0.01, "0:00.0"},
        {std::nan(""), "0:00.0"},
        {std::numeric_limits<double>::infinity(), "0:00.0"},
        {-std::numeric_limits<double>::infinity(), "0:00.0"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(editorTimeText(seconds), QString::fromUtf8(text)) << seconds;
    // Huge but finite times still give a clock text, not garbage from an overflow.
    EXPECT_TRUE(editorTimeText(1e300).endsWith(QStringLiteral(".0")));
}
