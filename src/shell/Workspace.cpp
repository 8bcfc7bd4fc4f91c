/*
 * Holds the fixed table of workspaces and looks entries up by id. Both functions return references
 * into one static list, so callers may keep them while the program runs.
 */
#include "shell/Workspace.h"

#include "sharedui/OlvexIcons.h"

namespace varnel {

const QList<Workspace>& workspaceCatalogue()
{
    // Built on the first call; C++ guarantees that this happens once even with several threads.
    // The order of the entries matters beyond display, because workspaceForID falls back to the
    // first.
    static const QList<Workspace> catalogue = {
        {QStringLiteral("library"), QStringLiteral("Library"),
            QStringLiteral("Folders \u00B7 Songs \u00B7 Albums \u00B7 Artists \u00B7 Genres"), olvex::OlvexSymbol("music.note.house"),
            {{QStringLiteral("library.folders"), QStringLiteral("Folders")},
                {QStringLiteral("library.songs"), QStringLiteral("Songs")},
                {QStringLiteral("library.albums"), QStringLiteral("Albums")},
                {QStringLiteral("library.artists"), QStringLiteral("Artists")},
                {QStringLiteral("library.genres"), QStringLiteral("Genres")}}},
        {QStringLiteral("now-playing"), QStringLiteral("Now Playing"),
            QStringLiteral("The player \u00B7 Radio \u00B7 History"), olvex::OlvexSymbol("play.circle"),
            {{QStringLiteral("now-playing.main"), QStringLiteral("Player")},
                {QStringLiteral("now-playing.radio"), QStringLiteral("Radio")},
                {QStringLiteral("now-playing.history"), QStringLiteral("History")}}},
        {QStringLiteral("playlists"), QStringLiteral("Playlists"), QStringLiteral("Playlists \u00B7 Saved queues"),
            olvex::OlvexSymbol("music.note.list"), {{QStringLiteral("playlists.main"), QStringLiteral("Playlists")}}},
        {QStringLiteral("effects"), QStringLiteral("Effects"), QStringLiteral("EQ \u00B7 Crossfade \u00B7 Speed"),
            olvex::OlvexSymbol("slider.vertical.3"), {{QStringLiteral("effects.main"), QStringLiteral("Effects")}}},
        {QStringLiteral("convert"), QStringLiteral("Convert"), QStringLiteral("Convert \u00B7 Resize \u00B7 Trim"),
            olvex::OlvexSymbol("arrow.triangle.2.circlepath"), {{QStringLiteral("convert.main"), QStringLiteral("Convert")}}},
    };
    return catalogue;
}

// Compares whole ids, with case. "now-playing" finds the second entry, while "now-playing.radio"
// is a segment id, matches no workspace and gives Library.
const Workspace& workspaceForID(const QString& workspaceID)
{
    const QList<Workspace>& catalogue = workspaceCatalogue();
    for (const Workspace& workspace : catalogue) {
        if (workspace.id == workspaceID)
            return workspace;
    }
    // first needs a non-empty list, so the catalogue must keep at least one entry.
    return catalogue.first();
}

} // namespace varnel
