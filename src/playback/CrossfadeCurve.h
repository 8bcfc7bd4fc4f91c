#pragma once

#include <optional>

namespace varnel {

// How a crossfade of a given length is stepped: at least 6 steps, 30 a second.
struct CrossfadePlan {
    int steps = 0;
    double intervalSeconds = 0.0;
};

// The plan for a crossfade of `seconds`; none for 0.05 s or less (a cut).
std::optional<CrossfadePlan> crossfadePlan(double seconds);

// The equal-power pair of gains after `step` of `steps`: outgoing cos, incoming sin of
// (step / steps) × π/2, so outgoing² + incoming² = 1 at every step.
struct CrossfadeGains {
    float outgoing = 1.0f;
    float incoming = 0.0f;
};
CrossfadeGains equalPowerGains(int step, int steps);

} // namespace varnel
