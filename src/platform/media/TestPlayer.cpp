/*
 * Keeps playback as plain state: seek() and the test's setters change it and emit at once, while
 * advance() moves the time in steps ending at the next tick or the duration.
 */
#include "platform/media/TestPlayer.h"

#include <algorithm>
#include <cmath>

namespace varnel::media {

namespace {
constexpr double kTickSeconds = 0.25;
}

void TestPlayer::setSource(const QString& path)
{
    m_source = path;
    m_time = 0;
    m_untilTick = kTickSeconds;
    m_atEnd = false;
    m_failed = false;
    m_duration.reset();
    m_naturalSize.reset();
    // Comes last, so a rateChanged receiver already sees the new item at 0.
    pause();
}

void TestPlayer::play()
{
    if (m_source.isEmpty() || m_failed)
        return;
    // Rewinding through seek() also records a 0 in seeks() and ticks before the rate changes.
    if (m_atEnd)
        seek(0);
    if (m_rate == 0) {
        m_rate = 1;
        emit rateChanged(m_rate);
    }
}

void TestPlayer::pause()
{
    if (m_rate != 0) {
        m_rate = 0;
        emit rateChanged(m_rate);
    }
}

void TestPlayer::seek(double seconds)
{
    if (m_source.isEmpty())
        return;
    m_seeks.push_back(seconds);
    m_time = seekTarget(seconds);
    m_atEnd = false;
    emit tick(m_time);
}

void TestPlayer::advance(double seconds)
{
    // The rate is read again each round, as a tick receiver may pause. From 0, advance(0.6) ticks
    // at 0.25 and 0.5, leaving 0.15 to the next.
    while (seconds > 1e-9 && m_rate != 0) {
        const double step = std::min(seconds, m_untilTick);
        const double end = m_duration.value_or(INFINITY);
        if (m_time + step >= end) {
            seconds -= end - m_time;
            m_time = end;
            // Set before the signals, so a receiver calling play() restarts from 0.
            m_atEnd = true;
            pause();
            emit tick(m_time);
            emit endOfItem();
            return;
        }
        m_time += step;
        seconds -= step;
        m_untilTick -= step;
        if (m_untilTick <= 1e-9) {
            m_untilTick = kTickSeconds;
            emit tick(m_time);
        }
    }
}

void TestPlayer::setDuration(double seconds)
{
    m_duration = seconds;
    emit durationChanged(seconds);
}

void TestPlayer::setNaturalSize(QSize size)
{
    m_naturalSize = size;
    emit naturalSizeChanged(size);
}

void TestPlayer::fail(const QString& message)
{
    pause();
    m_failed = true;
    emit failed(message);
}

} // namespace varnel::media
