/*
 * Works out what one row displays by comparing the station's id with the current one, and reads
 * the radio's playback state only on a match.
 */
#include "collections/RadioRowLook.h"

#include "collections/RadioPlayer.h"

namespace varnel {

RadioRowLook radioRowLook(const RadioStation& station, const RadioPlayer& radio)
{
    RadioRowLook look;
    look.name = station.name;
    look.isCurrent = radio.station() && radio.station()->id == station.id;
    const QString path = station.address().path().toLower();
    look.isLivePlaylist = path.endsWith(QStringLiteral(".m3u8")) || path.endsWith(QStringLiteral(".m3u"));
    look.isFavourite = station.isFavourite;
    // On other rows barsMoving and showsEQ keep their false defaults.
    if (look.isCurrent) {
        look.subtitle = radio.streamTitle().value_or(radio.status());
        look.barsMoving = radio.isPlaying();
        look.showsEQ = radio.isEQActive();
    } else {
        look.subtitle = station.address().host();
    }
    return look;
}

} // namespace varnel
