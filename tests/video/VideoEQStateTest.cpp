#include "video/VideoEQState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace varnel {
namespace {

TEST(VideoEQState, EachTapTakesEveryChangeOnceFromTheCurrentSettings)
{
    VideoEQState state;
    state.setBands({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, true);
    state.setGlobalGainDb(20 * std::log10(1.5));

    quint64 first = 0;
    quint64 second = 0;
    media::EqualizerSettings settings;
    ASSERT_TRUE(state.takeIfChanged(first, settings));
    EXPECT_EQ(settings.gainsDb[9], 10); // the eleventh gain is ignored
    EXPECT_EQ(settings.frequenciesHz[0], 32);
    EXPECT_EQ(settings.frequenciesHz[9], 16000);
    EXPECT_NEAR(settings.globalGainDb, 3.52, 0.01);
    EXPECT_FALSE(state.takeIfChanged(first, settings));
    // A tap made later still starts from the settings the first one already took.
    media::EqualizerSettings late;
    ASSERT_TRUE(state.takeIfChanged(second, late));
    EXPECT_EQ(late.gainsDb, settings.gainsDb);

    // Switched off: the bands read flat, the gain stays.
    state.setBands({6, 6}, false);
    ASSERT_TRUE(state.takeIfChanged(first, settings));
    EXPECT_EQ(settings.gainsDb, (std::array<double, 10>{}));
    EXPECT_NEAR(settings.globalGainDb, 3.52, 0.01);
    ASSERT_TRUE(state.takeIfChanged(second, late));
    EXPECT_EQ(late.gainsDb, settings.gainsDb);

    state.setGlobalGainDb(NAN);
    EXPECT_EQ(state.globalGainDb(), 0);
}

} // namespace
} // namespace varnel
