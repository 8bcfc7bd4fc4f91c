/*
 * Turns a crossfade length into a step count and interval, and each step into a pair of gains.
 */
#include "playback/CrossfadeCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnel {

std::optional<CrossfadePlan> crossfadePlan(double seconds)
{
    if (!(seconds > 0.05) || !std::isfinite(seconds))
        return std::nullopt;
    // A 0.1 s fade would get 3 steps, so the floor makes it 6, about 17 ms apart.
    const int steps = std::max(6, static_cast<int>(30.0 * seconds));
    return CrossfadePlan{steps, seconds / steps};
}

CrossfadeGains equalPowerGains(int step, int steps)
{
    const double x = steps > 0 ? std::clamp(static_cast<double>(step) / steps, 0.0, 1.0) : 1.0;
    const double angle = x * std::numbers::pi / 2.0;
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

} // namespace varnel
