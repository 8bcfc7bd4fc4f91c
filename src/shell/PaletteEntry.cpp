/*
 * Builds the command palette's table of destinations on first use and searches it for what the
 * user types. The search works on the list it is given and hands back copies, so it leaves the
 * shared table as it was. Both halves depend on one rule: keywords are written in lower case,
 * because the search lowers the query and the titles but compares keywords as they stand.
 */
#include "shell/PaletteEntry.h"

namespace varnel {

const QList<PaletteEntry>& PaletteEntry::all()
{
    // The order here is also the order of the rows for an empty query and within each group of
    // matches. The static lives until the program ends, so a caller may keep the returned
    // reference.
    static const QList<PaletteEntry> entries{
        {"library", "Library — Songs", "Library", "library", QStringLiteral("library.songs"),
         {"songs", "music", "browse", "search music", "tracks", "folders", "scan", "add folder", "rescan"}},
        {"library-albums", "Albums", "Library", "library", QStringLiteral("library.albums"), {"album", "discs", "records"}},
        {"library-artists", "Artists", "Library", "library", QStringLiteral("library.artists"), {"artist", "bands", "singers"}},
        {"library-genres", "Genres", "Library", "library", QStringLiteral("library.genres"), {"genre", "rock", "jazz", "styles"}},
        {"library-folders", "Folders", "Library", "library", QStringLiteral("library.folders"),
         {"folder", "my folders", "tree", "browse folders", "directory", "hierarchy"}},
        {"player", "Player", "Now Playing", "now-playing", std::nullopt,
         {"player", "now playing", "current track", "playing", "seek", "pause", "art", "resume", "continue", "where was i",
          "position", "long track", "audiobook"}},
        {"history", "History", "Now Playing", "now-playing", QStringLiteral("now-playing.history"),
         {"history", "recently played", "recent", "watched", "last played"}},
        {"playlists", "Playlists", "Playlists", "playlists", std::nullopt, {"queue", "saved queue", "mix", "up next"}},
        {"convert", "Convert & Trim", "Convert", "convert", std::nullopt,
         {"convert", "trim", "cut", "resize", "mp3", "extract audio", "compress", "transcode", "mp4", "clip", "shrink video"}},
        {"radio", "Radio", "Now Playing", "now-playing", QStringLiteral("now-playing.radio"),
         {"radio", "internet radio", "station", "live stream", "hls", "podcast url", "m3u", "shoutcast", "icecast", "fm",
          "stream", "online"}},
        {"effects", "Effects", "Effects", "effects", std::nullopt,
         {"eq", "equalizer", "equaliser", "bass", "treble", "crossfade", "gapless", "speed", "pitch", "reverb", "clarity",
          "enhance", "presets", "sleep timer", "sleep", "slow down", "faster", "eq rock"}},
    };
    return entries;
}

QList<PaletteEntry> PaletteEntry::filter(const QList<PaletteEntry>& entries, const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return entries;
    QList<PaletteEntry> titleMatches;
    QList<PaletteEntry> keywordMatches;
    for (const PaletteEntry& entry : entries) {
        if (entry.title.toLower().contains(q)) {
            titleMatches.append(entry);
            // Skipping the keywords keeps an entry out of the second group: "album" is in both the
            // title and the keywords of Albums, which must appear once.
            continue;
        }
        for (const QString& keyword : entry.keywords) {
            if (keyword.contains(q, Qt::CaseSensitive)) {
                keywordMatches.append(entry);
                // One hit is enough: "folder" is in both "folders" and "add folder" of the songs
                // entry.
                break;
            }
        }
    }
    // For "folder" this gives Folders by its title, then Library — Songs by its keywords, although
    // the table lists them the other way round.
    return titleMatches + keywordMatches;
}

} // namespace varnel
