#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace varnel {

class LibraryModel;
struct Track;
class WorkspacePages;

// Plays `first` in the video session with `queue` as its queue and shows Now Playing.
using VideoOpener = std::function<void(const Track& first, const QList<Track>& queue)>;

// Shows a PDF in the documents window.
using DocumentOpener = std::function<void(const QString& path)>;

// Registers the five Library pages ("library.folders", "library.songs", "library.albums",
// "library.artists", "library.genres") over the shared library, player, playlists, prepare
// queue, Secure Mode and vault; videos open through `openVideos`, the secure browser's PDFs
// through `openDocument`.
void registerLibraryPages(WorkspacePages& pages, VideoOpener openVideos, DocumentOpener openDocument);

// Empties the library filter when Secure Mode closes, so no private name stays in the normal
// pages' filter.
void clearFilterWhenSecureModeCloses(LibraryModel& library);

} // namespace varnel
