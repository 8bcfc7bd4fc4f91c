#pragma once

#include "library/Track.h"
#include "playback/PlaybackPresentation.h"
#include "secure/SecureModeLink.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace varnel {

namespace media {
class Player;
}


// What the shell's views read and call of subsystems that are not part of the build yet: the
// video session, the video prepare queue and the parts of Secure Mode beyond
// its flag (SecureModeLink, in src/secure so the pages can use it too). Each link is the least
// stand-in for its model: it reports "nothing there" and its commands do what can be done
// honestly without the model. When a subsystem lands, its model implements (or adapts to) the
// link and the application hands it to ShellLinks::shared().
//
// Main thread only. Each link emits changed() after every change of what it reports.

// The last video to offer for resuming, with its saved position in seconds.
struct VideoResumeCandidate {
    Track track;
    double positionSeconds = 0;
};

class VideoSessionLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Where the picture is shown; inline while there is no video session.
    virtual PlaybackPresentation presentation() const { return PlaybackPresentation::inlinePresentation(); }
    // The last video to offer for resuming among `tracks` (VideoSession::restoreLastVideo); none
    // without a video session.
    virtual std::optional<VideoResumeCandidate> resumeCandidate(const QList<Track>& tracks) const
    {
        Q_UNUSED(tracks);
        return std::nullopt;
    }
    // Opens the video at `startSeconds` and shows Now Playing. Without a video session the
    // stand-in can only show the Now Playing page (it posts "varnel.openWorkspace").
    virtual void open(const Track& track, std::optional<double> startSeconds);
    // The separate video window while one exists.
    virtual QWidget* window() const { return nullptr; }
    // The player of the loaded video, for live previews; none while nothing plays.
    virtual media::Player* player() const { return nullptr; }

signals:
    void changed();
};

class PrepareQueueLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // A one-line progress text while a preparation runs or waits.
    virtual std::optional<QString> summary() const { return std::nullopt; }

signals:
    void changed();
};

class MediaServer;
class ToolSetupSource;

// The links the shell's views use; shared() holds the stand-ins until the application puts
// the real models in. Not owned: every pointer must outlive the views built over it.
struct ShellLinks {
    VideoSessionLink* video = nullptr;
    MediaServer* server = nullptr; // the phone server itself
    PrepareQueueLink* prepare = nullptr;
    SecureModeLink* secure = nullptr;
    ToolSetupSource* tools = nullptr;
    // Opens the settings window (not part of the build yet: does nothing until set).
    std::function<void()> openSettings;

    static ShellLinks& shared();
};

} // namespace varnel
