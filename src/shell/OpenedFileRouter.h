#pragma once

#include "shell/OpenedFileServices.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace varnel {

// Plays files handed to the application (the command line, the file manager, a second
// instance) by the decode tier of their extension: audio as a one-track music queue, video in
// the video session, then the main window comes forward; unsupported files are ignored
// without a word. A file in the library plays as its library track, any other as a
// stand-alone track.
//
// Until the current legal documents are accepted, files are only held, in arrival order and
// not de-duplicated, in memory; accepting opens them one after another in that order.
//
// Files open in arrival order, kBatchSize at a time: the first batch at once, the rest on
// later turns of the event loop, so a hand-over of thousands of files never freezes the
// window.
//
// Main thread only. The services must outlive the router.
class OpenedFileRouter : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr qsizetype kBatchSize = 32;

    OpenedFileRouter(OpenedFileLibrary& library, OpenedFilePlayer& player, OpenedFileVideoSession& video,
        MainWindowPresenter& window, bool accepted, QObject* parent = nullptr);

    // Opens `path` (absolute) when accepted, else holds it.
    void handOver(const QString& path);
    void handOver(const QStringList& paths);
    // Follows the acceptance flag; turning true opens and empties the held list.
    void setAccepted(bool accepted);
    // Files accepted for opening that later batches will open.
    qsizetype waitingToOpen() const { return m_opening.size(); }

    // Classifies and plays one file at once, whatever the acceptance.
    void openFile(const QString& path);

    bool accepted() const { return m_accepted; }
    const QStringList& heldFiles() const { return m_held; }

    // For tests: the time stand-alone tracks (standaloneTrack, library/Track.h) are stamped with.
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    void queueForOpening(const QStringList& paths);
    void openNextBatch();

    OpenedFileLibrary& m_library;
    OpenedFilePlayer& m_player;
    OpenedFileVideoSession& m_video;
    MainWindowPresenter& m_window;
    bool m_accepted;
    QStringList m_held;
    QStringList m_opening;
    bool m_batchScheduled = false;
    Clock m_clock;
};

// Turns the command line's file arguments (switches and their values already taken out) into
// absolute, clean file paths against `workingDirectory`: "file:" URLs become their local
// paths; other URLs ("…://…") are left out.
QStringList openedFilePaths(const QStringList& arguments, const QString& workingDirectory);

} // namespace varnel
