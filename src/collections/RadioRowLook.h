#pragma once

#include "collections/RadioStation.h"

#include <QString>

namespace varnel {

class RadioPlayer;

// What one row of the radio page shows for a station, decided from the radio's state. The
// current row is the one whose station id equals the radio's current station. Pure.
struct RadioRowLook {
    QString name;
    // The current row: the stream title when one arrived, else the status; other rows: the
    // address's host.
    QString subtitle;
    bool isCurrent = false;
    // The current row's playing bars move while the radio plays.
    bool barsMoving = false;
    // "dot.radiowaves…" for a live playlist (.m3u8/.m3u), else "antenna.radiowaves…".
    bool isLivePlaylist = false;
    // The current row while its stream passes through the equaliser.
    bool showsEQ = false;
    bool isFavourite = false;

    friend bool operator==(const RadioRowLook&, const RadioRowLook&) = default;
};

RadioRowLook radioRowLook(const RadioStation& station, const RadioPlayer& radio);

} // namespace varnel
