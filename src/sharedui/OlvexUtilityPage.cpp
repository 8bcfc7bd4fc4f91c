/*
 * Hands the content to a scroll page of capped width, then applies the card style and accent tint.
 */
#include "sharedui/OlvexUtilityPage.h"

#include "sharedui/UtilityControlsCard.h"

namespace olvex {

OlvexUtilityPage::OlvexUtilityPage(QWidget* content, QWidget* parent)
    : OlvexScrollPage(content, kMaxColumnWidth, parent, 16, 16)
{
    OlvexCardStyle::applyTo(this);
    applyAccentTint(this, OlvexAssetColor::olvexAccent(this));
}

} // namespace olvex
