#pragma once

#include "pages/NowPlayingVideoSource.h"

namespace varnel {

class NowPlayingHub;
class VideoControlsSession;
class VideoSession;

// The Now Playing page's view of the video session: what its video layout reads, the queue
// and pop-in commands, and the session's own surface (with its subtitle line, the
// hover-revealed controls row and the key monitor) and live thumbnail for its cards.
// Main thread only; the session outlives it.
class NowPlayingVideoAdapter final : public NowPlayingVideoSource {
    Q_OBJECT
public:
    // `controls` is the session as the picture's controls and key monitor drive it; the key
    // monitor reads the hub's active source. All three must outlive the adapter.
    NowPlayingVideoAdapter(VideoSession& session, VideoControlsSession& controls, NowPlayingHub& hub,
                           QObject* parent = nullptr);

    PlaybackPresentation presentation() const override;
    bool hasPlayer() const override;
    bool isPreparing() const override;
    double prepareProgress() const override;
    VideoPrepareStage prepareStage() const override;
    QString title() const override;
    std::optional<QString> problem() const override;
    bool isPlaying() const override;
    const PlaybackQueue<Track>& queue() const override;

    void playQueueItem(qint64 index) override;
    void popIn() override;

    QWidget* createSurface(QWidget* parent) override;
    QWidget* createThumbnail(std::function<void()> onClick, QWidget* parent) override;

private:
    VideoSession& m_session;
    VideoControlsSession& m_controls;
    NowPlayingHub& m_hub;
};

} // namespace varnel
