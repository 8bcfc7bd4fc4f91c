#include "mediaedit/EditRules.h"

#include <limits>

namespace varnel {

bool PictureSize::isValid() const
{
    // Written so that not-a-number sides count as invalid too.
    return width > 0 && height > 0 && width < std::numeric_limits<double>::infinity() &&
           height < std::numeric_limits<double>::infinity();
}

namespace EditRules {

std::optional<double> frameAspect(EditFrame frame)
{
    switch (frame) {
    case EditFrame::Auto: return std::nullopt;
    case EditFrame::Portrait: return 9.0 / 16.0;
    case EditFrame::Landscape: return 16.0 / 9.0;
    }
    return std::nullopt;
}

PictureSize caps(EditResolution resolution)
{
    switch (resolution) {
    case EditResolution::Original: {
        // No limit: every division by it and comparison with it behaves as none.
        const double none = std::numeric_limits<double>::max();
        return {none, none};
    }
    case EditResolution::P1080: return {1920, 1080};
    case EditResolution::P720: return {1280, 720};
    case EditResolution::P480: return {854, 480};
    }
    return {};
}

PictureSize standardFrame(EditResolution resolution)
{
    switch (resolution) {
    case EditResolution::Original: return {1280, 720};
    case EditResolution::P1080: return {1920, 1080};
    case EditResolution::P720: return {1280, 720};
    case EditResolution::P480: return {854, 480};
    }
    return {1280, 720};
}

} // namespace EditRules
} // namespace varnel
