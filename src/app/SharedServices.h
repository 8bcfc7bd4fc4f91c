#pragma once

#include "playback/DecodeCacheDecoder.h"
#include "playback/TransportSource.h"

#include <memory>

namespace varnel {

class NowPlayingHub;
class PlayerModel;

// The composition of the process's shared services: the one place that decides which model
// gets which collaborator. Building it installs the music player and the now-playing hub as
// PlayerModel::shared() and NowPlayingHub::shared(), hands the media tools the legal
// acceptance (the shell's records) and the library the media tools' ffprobe tag reader.
// Destroying it takes the shared player and hub back. One per process; main thread only.
//
// Idle sources hold the radio's and the video's places in the hub until their players hand
// themselves in (NowPlayingHub::setRadioSource, setVideoSource; PlayerModel::setRadio,
// setVideoEqualizerMirror): the video session does so as soon as the app has built it, the
// radio once its player is part of the build.
class SharedServices {
public:
    SharedServices();
    ~SharedServices();
    SharedServices(const SharedServices&) = delete;
    SharedServices& operator=(const SharedServices&) = delete;

    PlayerModel& player() { return *m_player; }
    NowPlayingHub& hub() { return *m_hub; }

private:
    DecodeCacheDecoder m_decoder;
    IdleTransportSource m_idleRadio;
    IdleTransportSource m_idleVideo;
    std::unique_ptr<PlayerModel> m_player;
    std::unique_ptr<NowPlayingHub> m_hub;
};

} // namespace varnel
