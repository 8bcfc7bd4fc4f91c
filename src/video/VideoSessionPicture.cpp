// Picture adjustments (the player's colour balance) and the video volume with its boost.
#include "video/VideoSession.h"

#include "video/VideoEQState.h"

#include <algorithm>
#include <cmath>

namespace varnel {
namespace {

constexpr double kMaxVideoVolume = 1.5;

// -100…100 percent onto -1…1, gentle near 0: sign × |x|^1.7.
double adjustmentCurve(double percent)
{
    if (!std::isfinite(percent))
        return 0;
    const double x = percent <= -100 ? -1.0 : percent > 100 ? 1.0 : percent / 100.0;
    const double sign = x < 0 ? -1.0 : 1.0;
    return sign * std::pow(std::abs(x), 1.7);
}

} // namespace

void VideoSession::setBrightness(double value)
{
    m_brightness = value;
    applyPictureAdjustments();
    emit changed();
}

void VideoSession::setContrast(double value)
{
    m_contrast = value;
    applyPictureAdjustments();
    emit changed();
}

void VideoSession::setSaturation(double value)
{
    m_saturation = value;
    applyPictureAdjustments();
    emit changed();
}

void VideoSession::resetPictureAdjustments()
{
    setBrightness(0);
    setContrast(0);
    setSaturation(0);
}

bool VideoSession::hasPictureAdjustments() const
{
    return m_brightness != 0 || m_contrast != 0 || m_saturation != 0;
}

void VideoSession::applyPictureAdjustments()
{
    m_balance.brightness = 0.15 * adjustmentCurve(m_brightness);
    m_balance.contrast = 1 + 0.35 * adjustmentCurve(m_contrast);
    m_balance.saturation = 1 + 0.7 * adjustmentCurve(m_saturation);
    if (m_player && m_isCompositionInstalled)
        m_player->setPictureBalance(m_balance);
    installCompositionIfNeeded();
}

void VideoSession::installCompositionIfNeeded()
{
    // The filter is always in the player's pipeline; "installed" records that this item's
    // picture has been adjusted, so a neutral picture is never touched.
    if (m_isCompositionInstalled || m_balance == media::PictureBalance{} || !m_player)
        return;
    m_isCompositionInstalled = true;
    m_player->setPictureBalance(m_balance);
}

void VideoSession::setVideoVolume(double volume)
{
    m_videoVolume = volume;
    applyVolume();
    emit changed();
}

void VideoSession::applyVolume()
{
    const double v = std::isfinite(m_videoVolume) ? std::clamp(m_videoVolume, 0.0, kMaxVideoVolume) : 1.0;
    m_videoVolume = v;
    if (m_player)
        m_player->setVolume(std::min(v, 1.0));
    if (m_services.equalizer)
        m_services.equalizer->setGlobalGainDb(v > 1 ? 20 * std::log10(v) : 0.0);
}

} // namespace varnel
