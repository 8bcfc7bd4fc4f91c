#include "secure/SecureMode.h"

namespace varnel {

SecureMode& SecureMode::shared()
{
    static SecureMode* instance = new SecureMode();
    return *instance;
}

void SecureMode::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    emit isActiveChanged(active);
}

} // namespace varnel
