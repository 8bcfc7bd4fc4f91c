#pragma once

#include "video/VideoPictureFit.h"
#include "video/VideoPlayMode.h"

#include <QString>

#include <array>
#include <functional>

class QMenu;

namespace varnel {

class VideoControlsSession;

// The menus of the video controls row and the texts they show. Each fill function clears the
// menu and rebuilds it from the session, so a menu filled when it opens shows the session as
// it is then; every entry makes one session call. Checked entries are checkable and checked
// (the style draws the check mark). Main thread.
namespace VideoOptionMenus {

inline constexpr std::array<int, 4> kTransparencyLevels{100, 85, 70, 50};
inline constexpr std::array<VideoAspectMode, 5> kAspectModes{VideoAspectMode::Fit, VideoAspectMode::Fill,
                                                             VideoAspectMode::Stretch, VideoAspectMode::Wide,
                                                             VideoAspectMode::Classic};
inline constexpr std::array<VideoPlayMode, 3> kPlayModes{VideoPlayMode::Single, VideoPlayMode::Continuous,
                                                         VideoPlayMode::Shuffle};

// "Play once", "Play the folder", "Shuffle the folder".
QString playModeTitle(VideoPlayMode mode);
// "1.circle", "list.bullet", "shuffle".
QString playModeSymbol(VideoPlayMode mode);
// What happens when a file ends, as the folder menu's help says it.
QString playModeSentence(VideoPlayMode mode);
// "This folder — 3 of 7 · <sentence>", with "queue" in place of the position when there is none.
QString folderHelp(const VideoControlsSession& session);
// The volume panel's value: the whole part of volume × 100 (a 1e-9 tolerance keeps 0.57 at
// 57%), "%", and " boosted" above 1.001.
QString volumeText(double volume);

// "When a file ends" (the play modes), a divider, the folder's files (the current one checked).
void fillFolderMenu(QMenu& menu, VideoControlsSession& session);
// The five aspect modes (the current one checked; choosing applies it again), a divider,
// "Original Size" (disabled until the picture's size is known).
void fillAspectMenu(QMenu& menu, VideoControlsSession& session);
// "Search OpenSubtitles…" (calls `search`; disabled when it is empty), a divider, then either
// the note "No .srt files next to this video" or "Off", a divider and the .srt files.
void fillSubtitlesMenu(QMenu& menu, VideoControlsSession& session, const std::function<void()>& search);
// 100%, 85%, 70%, 50% (the session's level checked).
void fillTransparencyMenu(QMenu& menu, VideoControlsSession& session);

} // namespace VideoOptionMenus

} // namespace varnel
