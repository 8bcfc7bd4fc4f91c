/*
 * Holds equalizer settings behind a lock, together with a version that each setter raises. A
 * reader keeps the last version it saw and passes it to takeIfChanged, which copies the settings
 * out only when the two differ.
 */
#include "video/VideoEQState.h"

#include "playback/EffectsSettings.h"

#include <cmath>

namespace varnel {

VideoEQState::VideoEQState()
{
    const std::vector<EQBandPlan> plan = EQBandPlan::tenBand();
    for (size_t band = 0; band < m_frequencies.size() && band < plan.size(); ++band)
        m_frequencies[band] = plan[band].frequency;
}

void VideoEQState::setBands(const std::vector<double>& gainsDb, bool enabled)
{
    std::lock_guard guard(m_lock);
    for (size_t band = 0; band < m_gains.size(); ++band) {
        // Missing bands and non-finite gains become 0 dB: gains of 3 and NaN give 3, then 0 for
        // the rest.
        const double gain = band < gainsDb.size() ? gainsDb[band] : 0.0;
        m_gains[band] = std::isfinite(gain) ? gain : 0.0;
    }
    m_enabled = enabled;
    ++m_version;
}

void VideoEQState::setGlobalGainDb(double gainDb)
{
    std::lock_guard guard(m_lock);
    m_globalGainDb = std::isfinite(gainDb) ? gainDb : 0.0;
    ++m_version;
}

media::EqualizerSettings VideoEQState::settings() const
{
    media::EqualizerSettings settings;
    quint64 ignored = 0;
    // No lock is taken here, because takeIfChanged takes it.
    takeIfChanged(ignored, settings);
    return settings;
}

double VideoEQState::globalGainDb() const
{
    std::lock_guard guard(m_lock);
    return m_globalGainDb;
}

bool VideoEQState::takeIfChanged(quint64& seenVersion, media::EqualizerSettings& settings) const
{
    std::lock_guard guard(m_lock);
    if (seenVersion == m_version)
        return false;
    seenVersion = m_version;
    settings.frequenciesHz = m_frequencies;
    // Switching off flattens the bands only; the stored gains survive and the global gain still
    // applies.
    if (m_enabled)
        settings.gainsDb = m_gains;
    else
        settings.gainsDb.fill(0.0);
    settings.globalGainDb = m_globalGainDb;
    return true;
}

} // namespace varnel
