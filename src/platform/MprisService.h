#pragma once

#include "platform/NowPlayingCentre.h"

#include <QString>

#include <memory>

namespace varnel {

class MprisRootAdaptor;
class MprisPlayerAdaptor;

// The now-playing centre as MPRIS 2 on the session bus: the object /org/mpris/MediaPlayer2
// under the name "org.mpris.MediaPlayer2.olvexvarnel" (or, when another instance owns it,
// that name + ".instance<pid>"), Identity "Olvex Varnel Media Player".
//
// Play, Pause, PlayPause, Stop, Next, Previous, SetPosition (and Seek, as a position change
// relative to now) and Raise become the centre's command signals; OpenUri does nothing.
// Metadata carries xesam:title, xesam:artist, xesam:album, mpris:length and mpris:trackid;
// Position and Rate follow the published elapsed time and rate; PlaybackStatus follows the
// state. CanPlay, CanPause and CanSeek are true while a track is published, CanGoNext and
// CanGoPrevious as the published information says. DesktopEntry names the installed
// "olvex-varnel.desktop". Every publish() sends PropertiesChanged for what changed. Main
// thread only.
class MprisService final : public NowPlayingCentre {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.olvexvarnel";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* kIdentity = "Olvex Varnel Media Player";
    static constexpr const char* kDesktopEntry = "olvex-varnel";

    // nullptr when there is no session bus or no name could be owned.
    static std::unique_ptr<MprisService> createOnSessionBus();
    ~MprisService() override;

    // The bus name this instance owns.
    QString serviceName() const { return m_serviceName; }

    // The object path that names the published track in Metadata and SetPosition.
    QString trackObjectPath() const;

protected:
    void published(const std::optional<Info>& previous, PlaybackState previousState, double expectedElapsedSeconds) override;

private:
    MprisService();
    friend class MprisPlayerAdaptor;

    QString m_serviceName;
};

} // namespace varnel
