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
    // The three sources are not owned and must outlive the hub.
    NowPlayingHub(TransportSource* local, TransportSource* radio, TransportSource* video, QObject* parent = nullptr);

    // The process's hub, built on first use over the shared music player and the sources
    // registered with setSharedSources() (idle stand-ins until the radio and video players
    // are part of the build).
    static NowPlayingHub& shared();
    // Called by the application's wiring before the first shared(); later calls are ignored.
    static void setSharedSources(TransportSource* radio, TransportSource* video);

    NowPlayingHubCore& core() { return m_core; }
    const NowPlayingHubCore& core() const { return m_core; }

    // Makes `source` the active one and fires changed(). (Observers are called after the
    // source is written, so they read the new state.)
    void claim(NowPlayingHubCore::Source source);

signals:
    void changed();

private:
    NowPlayingHubCore m_core;
};

} // namespace varnel
