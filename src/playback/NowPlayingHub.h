#pragma once

#include "playback/NowPlayingHubCore.h"

#include <QObject>

namespace varnel {

// The one routing point of the shared transport controls (transport bar, Now Playing page,
// status bar, player menu, tray). Holds which player is active; the last claim wins and
// nothing refuses a claim. Re-publishes every change of the three players, one turn of the
// main event loop later, so a view that watches only the hub follows the active player.
// Main thread only.
class NowPlayingHub : public QObject {
    Q_OBJECT
public:
    // The three sources are not owned and must outlive the hub (or be replaced first).
    NowPlayingHub(TransportSource* local, TransportSource* radio, TransportSource* video, QObject* parent = nullptr);

    // The process's hub as the application built it (setShared); asking before that is a
    // wiring fault and ends the process with a message.
    static NowPlayingHub& shared();
    // The application's composition only; null takes it back.
    static void setShared(NowPlayingHub* hub);

    // Replace the radio's or the video session's source (the players hand theirs in once they
    // are built) and fire changed(). The active source stays as it was.
    void setRadioSource(TransportSource* radio);
    void setVideoSource(TransportSource* video);

    NowPlayingHubCore& core() { return m_core; }
    const NowPlayingHubCore& core() const { return m_core; }

    // Makes `source` the active one and fires changed(). (Observers are called after the
    // source is written, so they read the new state.)
    void claim(NowPlayingHubCore::Source source);

signals:
    void changed();

private:
    void follow(TransportSource* source);
    void unfollowUnlessUsed(TransportSource* source);

    NowPlayingHubCore m_core;
};

} // namespace varnel
