#pragma once

#include "mediaedit/EditRules.h"

#include <cstdint>

namespace varnel {

// What the editor knows of one listed file. Every field stays 0 while it is not known (or
// can't be read), and every rule treats 0 as not yet known.
struct EditorClipInfo {
    double duration = 0;   // seconds
    std::int64_t bytes = 0; // size on disk
    PictureSize size;      // the picture as displayed (sides swapped for a quarter turn)

    bool operator==(const EditorClipInfo&) const = default;
};

} // namespace varnel
