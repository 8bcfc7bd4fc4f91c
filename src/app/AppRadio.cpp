/*
 * Builds the radio player from callbacks and pointers to shared objects, then publishes it in
 * three places: as the shared player, as the hub's radio source, and as three functions the music
 * player calls. They all work through a plain pointer that owns nothing, so the destructor takes
 * the player out of each place before Parts, and the player with it, is freed.
 */
#include "app/AppRadio.h"

#include "collections/PrivateStationStore.h"
#include "collections/RadioPlayer.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "platform/media/GstStreamPlayer.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "secure/SecureMode.h"

namespace varnel {

struct AppRadio::Parts {
    // A private list that doesn't open is reported with Secure Mode's own notice.
    SealedPrivateStationStore privateStations{[](const QString& reason) { SecureMode::shared().reportUnopenedPrivateData(reason); }};
    // Declared after privateStations because it is given that store's address: members are
    // destroyed last to first, so the player goes before the store.
    std::unique_ptr<RadioPlayer> radio;
    TransportSource* standInSource = nullptr; // what the hub's radio source was before
};

AppRadio::AppRadio(const media::EqualizerFeed& equalizer)
    : m_parts(std::make_unique<Parts>())
{
    Parts& parts = *m_parts;
    const media::EqualizerFeed* feed = &equalizer;
    RadioPlayer::Services services;
    services.makePlayer = [feed]() -> std::unique_ptr<media::StreamPlayer> {
        media::GstStreamPlayer::Options options;
        options.equalizer = feed;
        return std::make_unique<media::GstStreamPlayer>(options);
    };
    services.defaults = &UserDefaults::shared();
    services.appSupportFolder = AppPaths::appSupport();
    services.privateStations = &parts.privateStations;
    services.secureActive = [] { return SecureMode::shared().isActive(); };
    services.music = &PlayerModel::shared();
    services.hub = [] { return &NowPlayingHub::shared(); };
    parts.radio = std::make_unique<RadioPlayer>(std::move(services));
    RadioPlayer* radio = parts.radio.get();
    RadioPlayer::setShared(radio);

    // Read before the next line replaces it, so that the destructor can put it back.
    parts.standInSource = NowPlayingHub::shared().core().radio();
    NowPlayingHub::shared().setRadioSource(radio);
    PlayerModel::shared().setRadio([radio] { return radio->isPlaying(); }, [radio] { radio->stop(); },
                                   [radio](double level) { radio->setOutputLevel(level); });
}

AppRadio::~AppRadio()
{
    // Empty functions take the place of those that captured the raw radio pointer.
    PlayerModel::shared().setRadio({}, {}, {});
    NowPlayingHub::shared().setRadioSource(m_parts->standInSource);
    RadioPlayer::setShared(nullptr);
}

RadioPlayer& AppRadio::radio()
{
    return *m_parts->radio;
}

} // namespace varnel
