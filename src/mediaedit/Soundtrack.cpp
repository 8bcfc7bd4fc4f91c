/*
 * Answers what a chosen sound mode, music file and set of muted clips mean for the finished sound,
 * and converts modes to and from their stored text. The predicates build on hasMusic(), so Replace
 * or Mix without a music file behaves like Original.
 */
#include "mediaedit/Soundtrack.h"

#include <algorithm>

namespace varnel {

QString Soundtrack::rawValue(Mode mode)
{
    switch (mode) {
    case Mode::Original: return QStringLiteral("original");
    case Mode::Replace: return QStringLiteral("replace");
    case Mode::Mix: return QStringLiteral("mix");
    }
    return {};
}

std::optional<Soundtrack::Mode> Soundtrack::modeFromRawValue(const QString& raw)
{
    for (Mode mode : allModes) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QString Soundtrack::label(Mode mode)
{
    switch (mode) {
    case Mode::Original: return QStringLiteral("Original");
    case Mode::Replace: return QStringLiteral("Replace");
    case Mode::Mix: return QStringLiteral("Mix");
    }
    return {};
}

const Soundtrack& Soundtrack::original()
{
    static const Soundtrack value;
    return value;
}

bool Soundtrack::hasMusic() const
{
    return mode != Mode::Original && music.has_value();
}

bool Soundtrack::changesSound() const
{
    return hasMusic() || !mutedClips.empty();
}

bool Soundtrack::keepsOriginalSound() const
{
    return !(hasMusic() && mode == Mode::Replace);
}

float Soundtrack::effectiveMusicVolume() const
{
    if (mode == Mode::Replace)
        return 1.0f;
    // Written as a negation so that NaN also gives silence.
    if (!(musicVolume > 0))
        return 0.0f;
    return std::min(musicVolume, 1.0f);
}

Soundtrack::Fades Soundtrack::fadeLengths(double length)
{
    if (!(length > 0))
        return {};
    // 1.2 seconds gives 0.3 in and 0.4 out; 10 seconds gives 0.5 and 2. Together they take at most
    // 7/12 of the length, so they don't overlap.
    return {std::min(length * 0.25, maxFadeIn), std::min(length / 3.0, maxFadeOut)};
}

} // namespace varnel
