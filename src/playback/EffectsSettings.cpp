/*
 * Validates the sound settings, holds the preset and reverb tables, and converts the settings to
 * and from JSON. Reading checks only the shape of the data, so a value from fromJson() has to pass
 * through sanitized() before its numbers and index can be relied on. Both tables are built once,
 * at first use, and handed out by reference. The equaliser layout at the end is separate from the
 * gains: it places the bands and leaves them flat.
 */
#include "playback/EffectsSettings.h"

#include "platform/audio/Equalizer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace varnel {

namespace {

// The finite test comes first because std::clamp would hand a NaN back unchanged. Infinity also
// takes the fallback and not the nearest limit: an infinite speed becomes 1.0, not 2.0.
double clampFinite(double value, double low, double high, double fallback)
{
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// Shortest text that reads back as the same double, as JSON encoders write numbers.
void appendNumber(QByteArray& out, double value)
{
    if (!std::isfinite(value)) {
        out += "0"; // JSON has no NaN or infinity; only unsanitised values can get here
        return;
    }
    char text[32];
    // With no precision given, to_chars writes the shortest round-trip form, 0.1 as 0.1 and 30.0
    // as 30. A double needs at most 24 characters that way, so the buffer suffices and the error
    // code isn't checked.
    const auto result = std::to_chars(text, text + sizeof(text), value);
    out.append(text, static_cast<int>(result.ptr - text));
}

} // namespace

EffectsSettings EffectsSettings::sanitized() const
{
    EffectsSettings result = *this;
    if (eqGains.size() == static_cast<std::size_t>(kBandCount)) {
        for (double& gain : result.eqGains)
            gain = clampFinite(gain, -kMaxGainDb, kMaxGainDb, 0.0);
    } else {
        result.eqGains.assign(kBandCount, 0.0);
    }
    result.speed = clampFinite(speed, kMinSpeed, kMaxSpeed, 1.0);
    result.pitchCents = clampFinite(pitchCents, -kMaxPitchCents, kMaxPitchCents, 0.0);
    result.reverbMix = clampFinite(reverbMix, 0.0, 100.0, kDefaultReverbMix);
    // With seven spaces the index ends up in 0…6: 9 becomes 6 and -1 becomes 0, so it can index
    // reverbSpaces() directly.
    result.reverbSpaceIndex = std::clamp<std::int64_t>(reverbSpaceIndex, 0, static_cast<std::int64_t>(reverbSpaces().size()) - 1);
    return result;
}

const std::vector<EffectsSettings::Preset>& EffectsSettings::presets()
{
    // Each row needs ten gains within ±12 dB; otherwise sanitized() would change them and
    // matchingPresetName() would no longer find the preset.
    static const std::vector<Preset> table = {
        {QStringLiteral("Flat"), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {QStringLiteral("Rock"), {5, 4, 3, 1, -1, -1, 1, 3, 4, 5}},
        {QStringLiteral("Pop"), {-1, 1, 3, 4, 3, 1, -1, -1, 1, 2}},
        {QStringLiteral("Jazz"), {3, 2, 1, 2, -1, -1, 0, 1, 2, 3}},
        {QStringLiteral("Classical"), {4, 3, 2, 0, -1, -1, 0, 2, 3, 4}},
        {QStringLiteral("Dance"), {6, 5, 2, 0, -1, -2, 0, 2, 4, 5}},
        {QStringLiteral("Electronic"), {5, 4, 1, 0, -2, 0, 1, 3, 4, 5}},
        {QStringLiteral("Vocal"), {-2, -1, 0, 2, 4, 4, 3, 1, 0, -1}},
        {QStringLiteral("Bass Boost"), {7, 6, 5, 3, 1, 0, 0, 0, 0, 0}},
        {QStringLiteral("Treble Boost"), {0, 0, 0, 0, 0, 1, 3, 5, 6, 7}},
    };
    return table;
}

std::optional<QString> EffectsSettings::matchingPresetName(const std::vector<double>& gainsDb)
{
    for (const Preset& preset : presets()) {
        if (preset.gainsDb.size() != gainsDb.size())
            continue;
        // Reads as many gains from gainsDb as the preset has, which the size check above makes
        // valid. The comparison is exact: 5.1 in place of 5 matches nothing.
        if (std::equal(preset.gainsDb.begin(), preset.gainsDb.end(), gainsDb.begin()))
            return preset.name;
    }
    return std::nullopt;
}

const std::vector<EffectsSettings::ReverbSpace>& EffectsSettings::reverbSpaces()
{
    // Saved settings hold a position in this table, so reordering or inserting rows would change
    // the space they select.
    static const std::vector<ReverbSpace> table = {
        {QStringLiteral("Small Room"), 0}, {QStringLiteral("Medium Room"), 1}, {QStringLiteral("Large Room"), 2},
        {QStringLiteral("Medium Hall"), 3}, {QStringLiteral("Large Hall"), 4}, {QStringLiteral("Plate"), 5},
        {QStringLiteral("Cathedral"), 8},
    };
    return table;
}

QByteArray EffectsSettings::toJson() const
{
    // Written by hand: the keys go out in declared order, which QJsonObject would sort.
    QByteArray out = "{\"eqEnabled\":";
    out += eqEnabled ? "true" : "false";
    out += ",\"eqGains\":[";
    for (std::size_t i = 0; i < eqGains.size(); ++i) {
        if (i > 0)
            out += ',';
        appendNumber(out, eqGains[i]);
    }
    out += "],\"speed\":";
    appendNumber(out, speed);
    out += ",\"pitchCents\":";
    appendNumber(out, pitchCents);
    out += ",\"reverbEnabled\":";
    out += reverbEnabled ? "true" : "false";
    out += ",\"reverbSpaceIndex\":";
    out += QByteArray::number(static_cast<qint64>(reverbSpaceIndex));
    out += ",\"reverbMix\":";
    appendNumber(out, reverbMix);
    out += '}';
    return out;
}

std::optional<EffectsSettings> EffectsSettings::fromJson(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue eqEnabled = object.value("eqEnabled");
    const QJsonValue eqGains = object.value("eqGains");
    const QJsonValue speed = object.value("speed");
    const QJsonValue pitchCents = object.value("pitchCents");
    const QJsonValue reverbEnabled = object.value("reverbEnabled");
    const QJsonValue reverbSpaceIndex = object.value("reverbSpaceIndex");
    const QJsonValue reverbMix = object.value("reverbMix");
    // A missing key reads as an undefined value and fails its type test here, while unknown extra
    // keys are ignored.
    if (!eqEnabled.isBool() || !eqGains.isArray() || !speed.isDouble() || !pitchCents.isDouble()
        || !reverbEnabled.isBool() || !reverbSpaceIndex.isDouble() || !reverbMix.isDouble())
        return std::nullopt;
    // An integer field accepts only a number with no fraction that fits 64 bits.
    const double index = reverbSpaceIndex.toDouble();
    // The limit lies below 2^63 (about 9.22e18), so the cast to int64 further down can't overflow.
    // 3.0 passes, 3.5 doesn't.
    if (index != std::floor(index) || std::fabs(index) > 9.0e18)
        return std::nullopt;

    EffectsSettings settings;
    // A new EffectsSettings already holds ten zeros; without this the parsed gains would be
    // appended after them.
    settings.eqGains.clear();
    for (const QJsonValue gain : eqGains.toArray()) {
        if (!gain.isDouble())
            return std::nullopt;
        settings.eqGains.push_back(gain.toDouble());
    }
    settings.eqEnabled = eqEnabled.toBool();
    settings.speed = speed.toDouble();
    settings.pitchCents = pitchCents.toDouble();
    settings.reverbEnabled = reverbEnabled.toBool();
    settings.reverbSpaceIndex = static_cast<std::int64_t>(index);
    settings.reverbMix = reverbMix.toDouble();
    return settings;
}

std::vector<EQBandPlan> EQBandPlan::tenBand()
{
    std::vector<EQBandPlan> plan;
    for (double frequency : {32.0, 64.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0, 16000.0})
        plan.push_back({frequency, 1.0, false});
    return plan;
}

void configureEQBands(audio::Equalizer& equalizer)
{
    const std::vector<EQBandPlan> plan = EQBandPlan::tenBand();
    // Stops at the shorter of the two: a four-band unit gets 32 to 250 Hz only.
    for (int band = 0; band < equalizer.bandCount() && band < static_cast<int>(plan.size()); ++band) {
        const EQBandPlan& entry = plan[static_cast<std::size_t>(band)];
        equalizer.setBand(band, static_cast<float>(entry.frequency), static_cast<float>(entry.bandwidth), 0.0f,
                          entry.isBypassed);
    }
}

} // namespace varnel
