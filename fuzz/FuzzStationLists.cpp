// Station-list files (.m3u, .m3u8, .pls) as the radio page imports them, and the station
// records of stations.json.
#include "collections/RadioStation.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using varnel::RadioStation;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    // Every listed station is a web address the records accept again, listed once.
    const QList<RadioStation> stations = RadioStation::parseList(varnel::decodeStationListText(bytes), QStringLiteral("List"));
    QSet<QString> ids;
    for (const RadioStation& station : stations) {
        if (ids.contains(station.id) || RadioStation::streamURL(station.url) != station.url || station.name.isEmpty())
            std::abort();
        ids.insert(station.id);
    }
    QString listError;
    if (varnel::decodeStations(varnel::encodeStations(stations), &listError) != stations)
        std::abort();

    QString error;
    const auto records = varnel::decodeStations(bytes, &error);
    if (!records) {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    // A list that was read is written again on the next change: it must read back, station for
    // station (a name holding a lone surrogate comes back with a replacement character).
    QString againError;
    const auto again = varnel::decodeStations(varnel::encodeStations(*records), &againError);
    if (!again || again->size() != records->size())
        std::abort();
    for (qsizetype i = 0; i < again->size(); ++i) {
        if (again->at(i).url != records->at(i).url || again->at(i).isFavourite != records->at(i).isFavourite)
            std::abort();
    }
    return 0;
}
