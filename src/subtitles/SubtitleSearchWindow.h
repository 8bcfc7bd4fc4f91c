#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

namespace varnel {

class SubtitleSearchDialog;
class VideoSession;

// What the window takes from the shell, which lies above this folder.
struct SubtitleSearchShellLinks {
    // Opens a web link (ShellWindowHooks::openUrl); QDesktopServices when empty.
    std::function<void(const QUrl&)> openUrl;
    // The maker's support address for the 403 refusal text (AppInfo::kSupportAddress).
    QString supportAddress;
};

// Opens the "Find Subtitles" window for the video loaded in `session`, window-modal over
// `parent`, and starts searching at once. The window deletes itself when closed; its work
// goes on until the pending calls end (a finished download is still switched on in the
// session, if the session still exists). Connect to the returned window's finished() to
// learn when it closes. Main thread.
SubtitleSearchDialog* presentSubtitleSearch(VideoSession& session, QWidget* parent, SubtitleSearchShellLinks links);

} // namespace varnel
