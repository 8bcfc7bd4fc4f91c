#pragma once

// A scrolling page for utility cards: the content in a column at most 900 px wide with 16 px
// padding inside and out, group boxes in the card look, on the kit backdrop, tinted with the
// application's accent. Main thread.

#include "sharedui/OlvexPage.h"

namespace olvex {

class OlvexUtilityPage : public OlvexScrollPage {
public:
    static constexpr double kMaxColumnWidth = 900;
    // Takes ownership of `content`.
    explicit OlvexUtilityPage(QWidget* content, QWidget* parent = nullptr);
};

} // namespace olvex
