// A generated 10,000-station M3U and PLS through RadioStation::parseList against an anchor that
// only splits the same texts into lines (QString::split), trims them (QString::trimmed) and
// QUrl-parses each address.
#include "collections/RadioStation.h"
#include "support/BenchLine.h"

#include <QUrl>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace varnel;

namespace {

constexpr int kStations = 10'000;
constexpr int kRepeats = 7; // the best of several runs: the machine is shared

QString makeM3U()
{
    QString text = QStringLiteral("#EXTM3U\r\n");
    for (int i = 0; i < kStations; ++i)
        text += QStringLiteral("#EXTINF:-1,Station %1, the one\r\nhttp://radio%2.example.com:8000/stream/%1.mp3\r\n")
                    .arg(i)
                    .arg(i % 97);
    return text;
}

QString makePLS()
{
    QString text = QStringLiteral("[playlist]\nNumberOfEntries=%1\n").arg(kStations);
    for (int i = 1; i <= kStations; ++i)
        text += QStringLiteral("File%1=https://radio%2.example.com/live/%1.aac\nTitle%1=Station %1\nLength%1=-1\n")
                    .arg(i)
                    .arg(i % 97);
    return text;
}

// The plain way to the addresses alone: split into lines, trim each, parse every line that
// holds an address with QUrl.
qsizetype anchor(const QString& text)
{
    qsizetype valid = 0;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        const qsizetype equals = trimmed.indexOf(u'=');
        const QString address = trimmed.startsWith(u'F') && equals > 0 ? trimmed.sliced(equals + 1) : trimmed;
        if (address.startsWith(u'h') && QUrl(address, QUrl::StrictMode).isValid())
            ++valid;
    }
    return valid;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    const QString m3u = makeM3U();
    const QString pls = makePLS();
    qsizetype ours = 0;
    const double oursSeconds = bench::bestSeconds(
        [&] {
            ours = RadioStation::parseList(m3u, QStringLiteral("List")).size()
                 + RadioStation::parseList(pls, QStringLiteral("List")).size();
        },
        kRepeats);
    qsizetype anchored = 0;
    const double anchorSeconds = bench::bestSeconds([&] { anchored = anchor(m3u) + anchor(pls); }, kRepeats);
    // Every address is distinct per list: both lists give all their stations.
    if (ours != 2 * kStations || anchored != 2 * kStations) {
        std::fprintf(stderr, "station counts differ: ours %lld, anchor %lld\n", qlonglong(ours), qlonglong(anchored));
        return 1;
    }
    bench::report("radio_list_parse", oursSeconds * 1000, anchorSeconds * 1000, "ms");
    return 0;
}
