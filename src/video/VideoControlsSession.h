#pragma once

#include "library/Track.h"
#include "playback/PlaybackPresentation.h"
#include "playback/PlaybackQueue.h"
#include "video/VideoPictureFit.h"
#include "video/VideoPlayMode.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

class VideoSession;

// What the controls over a video picture (the controls row, its menus and picture panel, the
// key monitor of the inline picture) read of the video session and ask of it. Every setter
// runs the session's apply step for the value; the views keep no copy of any of it and redraw
// on changed(). SessionVideoControls passes it all to the real VideoSession; tests fake it.
// Main thread only.
class VideoControlsSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // --- values read ------------------------------------------------------------------------
    virtual PlaybackPresentation presentation() const = 0;
    virtual const PlaybackQueue<Track>& queue() const = 0;
    virtual VideoPlayMode playMode() const = 0;
    virtual VideoAspectMode aspectMode() const = 0;
    virtual std::optional<QSize> naturalSize() const = 0;
    virtual const QStringList& subtitleFiles() const = 0;
    virtual std::optional<QString> selectedSubtitle() const = 0;
    virtual double brightness() const = 0;
    virtual double contrast() const = 0;
    virtual double saturation() const = 0;
    // 0…1.5; 1 is the file's own level.
    virtual double videoVolume() const = 0;
    virtual int alphaPercent() const = 0;
    virtual bool isPinned() const = 0;
    // "3 of 7" while the queue has a current item and more than one.
    virtual std::optional<QString> queuePositionText() const = 0;
    virtual bool hasNextInQueue() const = 0;
    virtual bool hasPictureAdjustments() const = 0;

    // --- setters (each runs its apply step, also for the value already set) ----------------
    virtual void setPlayMode(VideoPlayMode mode) = 0;
    virtual void setAspectMode(VideoAspectMode mode) = 0;
    virtual void selectSubtitle(const std::optional<QString>& path) = 0;
    virtual void setBrightness(double value) = 0;
    virtual void setContrast(double value) = 0;
    virtual void setSaturation(double value) = 0;
    // The session keeps it within 0…1.5.
    virtual void setVideoVolume(double volume) = 0;
    virtual void setAlphaPercent(int percent) = 0;
    virtual void setPinned(bool pinned) = 0;

    // --- operations ------------------------------------------------------------------------
    virtual void togglePlayPause() = 0;
    // By `seconds` from the current time (negative goes back).
    virtual void seek(double seconds) = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    virtual void playQueueItem(qint64 index) = 0;
    virtual void resetPictureAdjustments() = 0;
    // Sizes the separate window to the picture (aspect back to fit); nothing without the window.
    virtual void fitWindowToVideo() = 0;
    virtual void popOut() = 0;
    virtual void popIn() = 0;
    virtual void toggleFullScreen() = 0;
    virtual void stop() = 0;

signals:
    void changed();
};

// The real session behind the controls. The session must outlive it.
class SessionVideoControls final : public VideoControlsSession {
    Q_OBJECT
public:
    explicit SessionVideoControls(VideoSession& session, QObject* parent = nullptr);

    PlaybackPresentation presentation() const override;
    const PlaybackQueue<Track>& queue() const override;
    VideoPlayMode playMode() const override;
    VideoAspectMode aspectMode() const override;
    std::optional<QSize> naturalSize() const override;
    const QStringList& subtitleFiles() const override;
    std::optional<QString> selectedSubtitle() const override;
    double brightness() const override;
    double contrast() const override;
    double saturation() const override;
    double videoVolume() const override;
    int alphaPercent() const override;
    bool isPinned() const override;
    std::optional<QString> queuePositionText() const override;
    bool hasNextInQueue() const override;
    bool hasPictureAdjustments() const override;

    void setPlayMode(VideoPlayMode mode) override;
    void setAspectMode(VideoAspectMode mode) override;
    void selectSubtitle(const std::optional<QString>& path) override;
    void setBrightness(double value) override;
    void setContrast(double value) override;
    void setSaturation(double value) override;
    void setVideoVolume(double volume) override;
    void setAlphaPercent(int percent) override;
    void setPinned(bool pinned) override;

    void togglePlayPause() override;
    void seek(double seconds) override;
    void next() override;
    void previous() override;
    void playQueueItem(qint64 index) override;
    void resetPictureAdjustments() override;
    void fitWindowToVideo() override;
    void popOut() override;
    void popIn() override;
    void toggleFullScreen() override;
    void stop() override;

private:
    VideoSession& m_session;
};

} // namespace varnel
