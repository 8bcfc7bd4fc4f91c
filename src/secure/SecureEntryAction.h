#pragma once

#include <vector>

namespace varnel {

// What entering Secure Mode stops first, while the mode is still off (so the music player
// saves its position by the ordinary rules): a loaded video, then the music player when it has
// a current queue item, and in every case the hub goes to no source.
enum class SecureEntryAction { stopVideo, stopMusic, claimHubNone };

inline std::vector<SecureEntryAction> secureEntryPlan(bool videoLoaded, bool musicHasItem)
{
    std::vector<SecureEntryAction> plan;
    if (videoLoaded)
        plan.push_back(SecureEntryAction::stopVideo);
    if (musicHasItem)
        plan.push_back(SecureEntryAction::stopMusic);
    plan.push_back(SecureEntryAction::claimHubNone);
    return plan;
}

} // namespace varnel
