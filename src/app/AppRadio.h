#pragma once

#include <memory>

namespace varnel {

namespace media {
class EqualizerFeed;
}
class RadioPlayer;

// The program's radio: the one RadioPlayer over GStreamer's stream player and the shared
// equaliser, installed as RadioPlayer::shared(), as the hub's radio source and as the radio the
// music player stops when a track starts; Secure Mode swaps its station list as the mode opens
// and closes. Made once by VarnelApp after the shared player, hub and video (whose equaliser
// state it reads; `equalizer` must outlive it). Main thread only.
class AppRadio {
public:
    explicit AppRadio(const media::EqualizerFeed& equalizer);
    ~AppRadio();
    AppRadio(const AppRadio&) = delete;
    AppRadio& operator=(const AppRadio&) = delete;

    RadioPlayer& radio();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace varnel
