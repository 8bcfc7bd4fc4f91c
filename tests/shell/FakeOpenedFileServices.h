/*
 * Test doubles for the services that opening a file relies on. The player, video session and main
 * window append to one shared log, so a test can check the order of calls across them and not just
 * that they happened. They hold the log by reference, so it must outlive them.
 */
#pragma once

#include "shell/OpenedFileServices.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>

namespace varnel::test {

// One ordered record of what the routing asked of every service.
struct OpenedFileLog {
    QStringList events;
};

// A list of library tracks.
class FakeOpenedFileLibrary : public OpenedFileLibrary {
public:

    // A track's id serves as its path here. The first match wins, and an unknown path gives
    // nullopt.
    std::optional<Track> trackAtPath(const QString& path) const override
    {
        for (const Track& track : tracks) {
            if (track.id == path)
                return track;
        }
        return std::nullopt;
    }

    QList<Track> tracks;
};

class FakePlayer : public OpenedFilePlayer {
public:
    explicit FakePlayer(OpenedFileLog& log) : m_log(log) {}
    void playOnly(const Track& track) override
    {
        played.append(track);
        m_log.events.append(QStringLiteral("play ") + track.id);
    }
    // Keeps whole tracks, as the log records just their ids.
    QList<Track> played;

private:
    OpenedFileLog& m_log;
};

class FakeVideoSession : public OpenedFileVideoSession {
public:
    explicit FakeVideoSession(OpenedFileLog& log) : m_log(log) {}
    void open(const Track& track) override
    {
        opened.append(track);
        m_log.events.append(QStringLiteral("video ") + track.id);
    }
    QList<Track> opened;

private:
    OpenedFileLog& m_log;
};

class FakeMainWindow : public MainWindowPresenter {
public:
    explicit FakeMainWindow(OpenedFileLog& log) : m_log(log) {}
    void showMainWindow() override { m_log.events.append(QStringLiteral("show")); }

private:
    OpenedFileLog& m_log;
};

} // namespace varnel::test
