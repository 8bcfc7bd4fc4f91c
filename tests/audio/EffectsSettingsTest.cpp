/*
 * Checks the rules that effect settings keep between storage and the audio units: decoding,
 * cleaning, preset lookup and the equaliser's band plan. Decoding and cleaning are separate steps,
 * and each has its own table of cases run by one parameterised test. fromJson() decides whether
 * the keys and types are right, and sanitized() then brings the values into range. One test near
 * the end takes stored text through both steps in that order.
 */
#include "platform/audio/Equalizer.h"
#include "playback/EffectsSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnel;

namespace {

// The cases below expect a value that is not finite to fall back to its default, not to the
// nearest limit: an infinite mix becomes 30, not 100.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The name becomes part of the test's name, so it must be unique in its table and hold only
// letters, digits and underscores.
struct SanitizeCase {
    const char* name;
    EffectsSettings input;
    EffectsSettings expected;
};

// Starts from the defaults and applies one change, so a case spells out only the fields it is
// about. Used for the expected value too, it also checks that the other fields keep their
// defaults.
EffectsSettings with(auto change)
{
    EffectsSettings settings;
    change(settings);
    return settings;
}

class SanitizeTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeTest, BringsEveryFieldIntoRangeAndIsIdempotent)
{
    const SanitizeCase& c = GetParam();
    const EffectsSettings once = c.input.sanitized();
    EXPECT_EQ(once, c.expected);
    // Cleaning twice must give the same as cleaning once, so settings can be cleaned again at a
    // later stage without drifting.
    EXPECT_EQ(once.sanitized(), once);
}

// The parameter type turns whole-number literals such as 0 and 12 into doubles.
std::vector<double> gains(std::initializer_list<double> values) { return values; }

// A gain list of the wrong length is replaced as a whole: eleven gains of 3 become ten zeros, not
// the first ten. In a list of ten, each gain is treated alone, so 12.5 becomes 12, -40 becomes -12
// and NaN becomes 0 while the 3 beside them stays. The equaliser's switch is left as it was even
// when its gains are replaced.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeTest,
    ::testing::Values(
        SanitizeCase{"defaults_unchanged", EffectsSettings{}, EffectsSettings{}},
        SanitizeCase{"eleven_gains_become_ten_zeros",
                     with([](auto& s) { s.eqGains = std::vector<double>(11, 3.0); }), EffectsSettings{}},
        SanitizeCase{"empty_gains_become_ten_zeros_and_keep_eq_on",
                     with([](auto& s) { s.eqGains.clear(); s.eqEnabled = true; }),
                     with([](auto& s) { s.eqEnabled = true; })},
        SanitizeCase{"nan_gain_becomes_zero_others_clamped",
                     with([](auto& s) { s.eqGains = gains({kNaN, 12.5, -40, 3, kInf, 0, 0, 0, 0, -kInf}); }),
                     with([](auto& s) { s.eqGains = gains({0, 12, -12, 3, 0, 0, 0, 0, 0, 0}); })},
        SanitizeCase{"slow_speed", with([](auto& s) { s.speed = 0.25; }), with([](auto& s) { s.speed = 0.5; })},
        SanitizeCase{"fast_speed", with([](auto& s) { s.speed = 3; }), with([](auto& s) { s.speed = 2.0; })},
        SanitizeCase{"nan_speed", with([](auto& s) { s.speed = kNaN; }), EffectsSettings{}},
        SanitizeCase{"low_pitch", with([](auto& s) { s.pitchCents = -1500; }), with([](auto& s) { s.pitchCents = -1200; })},
        SanitizeCase{"infinite_pitch", with([](auto& s) { s.pitchCents = kInf; }), EffectsSettings{}},
        SanitizeCase{"negative_mix", with([](auto& s) { s.reverbMix = -5; }), with([](auto& s) { s.reverbMix = 0; })},
        SanitizeCase{"large_mix", with([](auto& s) { s.reverbMix = 250; }), with([](auto& s) { s.reverbMix = 100; })},
        SanitizeCase{"infinite_mix", with([](auto& s) { s.reverbMix = kInf; }), with([](auto& s) { s.reverbMix = 30; })},
        SanitizeCase{"negative_space", with([](auto& s) { s.reverbSpaceIndex = -3; }), with([](auto& s) { s.reverbSpaceIndex = 0; })},
        SanitizeCase{"large_space", with([](auto& s) { s.reverbSpaceIndex = 9; }), with([](auto& s) { s.reverbSpaceIndex = 6; })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EffectsSettingsTest, PresetMatchingIsExactAndFlatComesFirst)
{
    const auto& presets = EffectsSettings::presets();
    ASSERT_EQ(presets.size(), 10u);
    EXPECT_EQ(EffectsSettings::matchingPresetName(std::vector<double>(10, 0.0)), QString("Flat"));
    // Two presets with equal gains but different names would fail here, since a lookup can return
    // just one of them.
    for (const auto& preset : presets)
        EXPECT_EQ(EffectsSettings::matchingPresetName(preset.gainsDb), preset.name);

    // The match is exact, not nearest: 0.1 dB off in one band is enough for no name. A list that
    // is too short or holds NaN has no name either.
    std::vector<double> nearlyRock = presets[1].gainsDb;
    nearlyRock[4] += 0.1;
    EXPECT_EQ(EffectsSettings::matchingPresetName(nearlyRock), std::nullopt);
    EXPECT_EQ(EffectsSettings::matchingPresetName({5, 4, 3}), std::nullopt);
    EXPECT_EQ(EffectsSettings::matchingPresetName({kNaN, 0, 0, 0, 0, 0, 0, 0, 0, 0}), std::nullopt);
}

TEST(EffectsSettingsTest, ReverbSpacesMapCathedralToPresetEight)
{
    const auto& spaces = EffectsSettings::reverbSpaces();
    ASSERT_EQ(spaces.size(), 7u);
    EXPECT_EQ(spaces[3].name, "Medium Hall");
    // Index and preset number agree at 5 but part at 6, which maps to 8, so a stored index must go
    // through this table and not be used as the preset number.
    EXPECT_EQ(spaces[5].factoryPreset, 5);
    EXPECT_EQ(spaces[6].name, "Cathedral");
    EXPECT_EQ(spaces[6].factoryPreset, 8);
}

TEST(EffectsSettingsTest, JsonKeepsDeclaredKeyOrderAndRoundTrips)
{
    EffectsSettings settings;
    settings.eqEnabled = true;
    settings.eqGains = {5, 4, 3, 1, -1, -1, 1, 3, 4, 5.5};
    settings.speed = 1.25;
    settings.pitchCents = -300;
    settings.reverbEnabled = true;
    settings.reverbSpaceIndex = 6;
    settings.reverbMix = 42.5;
    const QByteArray json = settings.toJson();
    // Compared as text, so key order and number format count: whole numbers carry no decimal
    // point. A QJsonObject sorts its keys and would put pitchCents before speed.
    EXPECT_EQ(json, "{\"eqEnabled\":true,\"eqGains\":[5,4,3,1,-1,-1,1,3,4,5.5],\"speed\":1.25,\"pitchCents\":-300,"
                    "\"reverbEnabled\":true,\"reverbSpaceIndex\":6,\"reverbMix\":42.5}");
    EXPECT_EQ(EffectsSettings::fromJson(json), settings);
    EXPECT_EQ(EffectsSettings::fromJson(EffectsSettings{}.toJson()), EffectsSettings{});
}

struct DecodeCase {
    const char* name;
    const char* json;
    bool decodes;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Decoding is strict about shape and type but not about range, which is left to sanitized().
TEST_P(DecodeTest, NeedsAllSevenKeysWithTheirTypes)
{
    EXPECT_EQ(EffectsSettings::fromJson(GetParam().json).has_value(), GetParam().decodes);
}

// An unknown key is ignored and a gain list of any length passes, while a missing key, a null, 1
// in place of a bool or an index of 3.5 rejects the whole text. Nothing is filled in with a
// default.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTest,
    ::testing::Values(
        DecodeCase{"complete_with_extra_key",
                   R"({"eqEnabled":false,"eqGains":[],"speed":1,"pitchCents":0,"reverbEnabled":false,"reverbSpaceIndex":3,"reverbMix":30,"other":1})", true},
        DecodeCase{"values_out_of_range_still_decode",
                   R"({"eqEnabled":true,"eqGains":[99],"speed":-4,"pitchCents":9000,"reverbEnabled":false,"reverbSpaceIndex":40,"reverbMix":-1})", true},
        DecodeCase{"missing_reverb_mix",
                   R"({"eqEnabled":false,"eqGains":[],"speed":1,"pitchCents":0,"reverbEnabled":false,"reverbSpaceIndex":3})", false},
        DecodeCase{"bool_as_number",
                   R"({"eqEnabled":1,"eqGains":[],"speed":1,"pitchCents":0,"reverbEnabled":false,"reverbSpaceIndex":3,"reverbMix":30})", false},
        DecodeCase{"gain_as_text",
                   R"({"eqEnabled":false,"eqGains":["3"],"speed":1,"pitchCents":0,"reverbEnabled":false,"reverbSpaceIndex":3,"reverbMix":30})", false},
        DecodeCase{"fractional_index",
                   R"({"eqEnabled":false,"eqGains":[],"speed":1,"pitchCents":0,"reverbEnabled":false,"reverbSpaceIndex":3.5,"reverbMix":30})", false},
        DecodeCase{"speed_null",
                   R"({"eqEnabled":false,"eqGains":[],"speed":null,"pitchCents":0,"reverbEnabled":false,"reverbSpaceIndex":3,"reverbMix":30})", false},
        DecodeCase{"not_an_object", "[1,2,3]", false},
        DecodeCase{"not_json", "eqEnabled", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EffectsSettingsTest, EmptyStoredGainsSanitiseToTenZerosWithEqualiserOn)
{
    const auto decoded = EffectsSettings::fromJson(
        R"({"eqEnabled":true,"eqGains":[],"speed":1,"pitchCents":0,"reverbEnabled":false,"reverbSpaceIndex":3,"reverbMix":30})");
    // Must stop the test here on failure, because the next line dereferences the optional.
    ASSERT_TRUE(decoded);
    const EffectsSettings clean = decoded->sanitized();
    EXPECT_TRUE(clean.eqEnabled);
    EXPECT_EQ(clean.eqGains, std::vector<double>(10, 0.0));
}

TEST(EffectsSettingsTest, TenBandPlanSetsUpTheEqualiser)
{
    const std::vector<EQBandPlan> plan = EQBandPlan::tenBand();
    ASSERT_EQ(plan.size(), 10u);
    EXPECT_EQ(plan.front(), (EQBandPlan{32, 1.0, false}));
    EXPECT_EQ(plan.back(), (EQBandPlan{16000, 1.0, false}));

    audio::Equalizer equalizer;
    // Every band first gets values the plan does not have, bypass included, so a field that
    // configureEQBands() left alone would show up in the checks below.
    for (int band = 0; band < equalizer.bandCount(); ++band)
        equalizer.setBand(band, 1.0f, 3.0f, 6.0f, true);
    configureEQBands(equalizer);
    for (int band = 0; band < equalizer.bandCount(); ++band) {
        EXPECT_FLOAT_EQ(equalizer.frequencyHz(band), static_cast<float>(plan[static_cast<std::size_t>(band)].frequency));
        EXPECT_FLOAT_EQ(equalizer.bandwidthOctaves(band), 1.0f);
        EXPECT_FLOAT_EQ(equalizer.gainDb(band), 0.0f);
        EXPECT_FALSE(equalizer.isBandBypassed(band));
    }
}

} // namespace
