#pragma once

// Layout constants of pages and of the application shell, in logical pixels, and the kit's
// version. Compile-time constants; any thread.

namespace olvex {

namespace OlvexPageMetrics {
inline constexpr double padding = 16;
inline constexpr double spacing = 14;
inline constexpr double readableWidth = 940;
inline constexpr double wideWidth = 1100;
} // namespace OlvexPageMetrics

namespace OlvexShellMetrics {
inline constexpr double railWidth = 64;
inline constexpr double railIconSize = 18;
inline constexpr double statusBarHeight = 26;
inline constexpr double railIndicatorWidth = 3;
inline constexpr double railIndicatorHeight = 22;
inline constexpr double segmentFontSize = 12.5;
inline constexpr double railItemWidth = 56;
inline constexpr double segmentBarHeight = 39;
inline constexpr double hairline = 1;
} // namespace OlvexShellMetrics

namespace OlvexKitVersion {
inline constexpr const char* current = "1.2.2";
}

} // namespace olvex
