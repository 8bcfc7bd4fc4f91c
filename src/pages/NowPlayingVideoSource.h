#pragma once

#include "library/Track.h"
#include "mediatools/MediaStreams.h"
#include "playback/PlaybackPresentation.h"
#include "playback/PlaybackQueue.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace varnel {

// What the Now Playing page's video layout reads of the video session and asks of it. The
// video session implements it when it lands; this base class is the least stand-in until then:
// no player, nothing prepared or failed, the picture inline, an empty queue, commands ignored,
// no picture views. Emits changed() after every change of what it reports. Main thread only.
class NowPlayingVideoSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual PlaybackPresentation presentation() const { return PlaybackPresentation::inlinePresentation(); }
    // A player is loaded (the picture can be shown).
    virtual bool hasPlayer() const { return false; }
    virtual bool isPreparing() const { return false; }
    // 0…1; below 0 while no estimate exists.
    virtual double prepareProgress() const { return -1; }
    virtual VideoPrepareStage prepareStage() const { return VideoPrepareStage::Remux; }
    virtual QString title() const { return {}; }
    virtual std::optional<QString> problem() const { return std::nullopt; }
    virtual bool isPlaying() const { return false; }
    // The folder queue in the session's order.
    virtual const PlaybackQueue<Track>& queue() const { return m_emptyQueue; }

    virtual void playQueueItem(qint64 index) { Q_UNUSED(index); }
    // Brings the picture back from the separate window (or full screen) into the main window.
    virtual void popIn() {}

    // The session's own picture for the main window (its surface), or null without a session.
    virtual QWidget* createSurface(QWidget* parent)
    {
        Q_UNUSED(parent);
        return nullptr;
    }
    // The playing picture shown a second time, small and live, from the session's own frames;
    // a press calls `onClick`. Null without a session.
    virtual QWidget* createThumbnail(std::function<void()> onClick, QWidget* parent)
    {
        Q_UNUSED(onClick);
        Q_UNUSED(parent);
        return nullptr;
    }

signals:
    void changed();

private:
    PlaybackQueue<Track> m_emptyQueue;
};

// "3 of 12" when the queue has a current index and more than one item; otherwise none.
std::optional<QString> queuePositionText(const PlaybackQueue<Track>& queue);

} // namespace varnel
