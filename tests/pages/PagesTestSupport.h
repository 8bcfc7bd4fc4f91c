/*
 * Generates small media files for the page tests and loads them into a library. The first call to
 * pagesMedia() creates the set, and later calls return the same one. Callers check its made flag
 * before relying on the files, then scanInto() runs the event loop until the library has caught up
 * or a minute has passed.
 */
#pragma once

#include "shell/ShellTestSupport.h"

#include <QDeadlineTimer>

namespace varnel::test {

// Generated media in one folder, made once per test program: eight tagged songs and two
// short videos.
struct PagesMedia {
    TempDir dir;
    QStringList songs;
    QStringList videos;
    // One failure keeps this false and skips the remaining generation, though the paths are still
    // listed.
    bool made = true;

    PagesMedia()
    {
        const QStringList titles{"Blue Hour", "Copper Sky", "Driftwood", "Ember Lane", "Fable", "Glasswing", "Harbour Lights", "Ivory"};
        for (int index = 0; index < titles.size(); ++index) {
            const QString path = dir.file(QStringLiteral("song%1.mp3").arg(index + 1));
            made = made
                   && makeMedia({"-f", "lavfi", "-i", QStringLiteral("sine=frequency=%1:duration=1").arg(300 + 40 * index), "-metadata",
                                 "title=" + titles[index], "-metadata", "artist=The Test Tones", "-metadata", "album=Signals"},
                                path);
            songs << path;
        }
        for (const QString& name : {QStringLiteral("Harbour Film.mp4"), QStringLiteral("Night Walk.mp4")}) {
            const QString path = dir.file(name);
            made = made && makeMedia({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10:duration=1", "-pix_fmt", "yuv420p"}, path);
            videos << path;
        }
    }
};

inline PagesMedia& pagesMedia()
{
    static PagesMedia* media = new PagesMedia;
    return *media;
}

// Watches the media folder and waits for the scan to finish.
inline bool scanInto(LibraryModel& library, qsizetype expectedTracks)
{
    library.addFolders({pagesMedia().dir.path()});
    QDeadlineTimer deadline(60'000);
    // Checks the count too, because a scan that has not started yet also reports that it is not
    // scanning.
    while ((library.isScanning() || library.tracks().size() < expectedTracks) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return library.tracks().size() == expectedTracks;
}

} // namespace varnel::test
