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

// The library's decode tiers for a handful of extensions, and a list of library tracks.
class FakeOpenedFileLibrary : public OpenedFileLibrary {
public:
    explicit FakeOpenedFileLibrary(OpenedFileLog& log) : m_log(log) {}

    OpenedMediaKind kindForExtension(const QString& extension) const override
    {
        const QString lower = extension.toLower();
        if (QStringList{"mp3", "flac", "m4a", "opus", "ogg"}.contains(lower))
            return OpenedMediaKind::Music;
        if (QStringList{"mp4", "mov", "mkv", "avi", "webm"}.contains(lower))
            return OpenedMediaKind::Video;
        return OpenedMediaKind::Unsupported;
    }

    std::optional<OpenedTrack> trackAtPath(const QString& path) const override
    {
        for (const OpenedTrack& track : tracks) {
            if (track.id == path)
                return track;
        }
        return std::nullopt;
    }

    QList<OpenedTrack> tracks;

private:
    OpenedFileLog& m_log;
};

class FakePlayer : public OpenedFilePlayer {
public:
    explicit FakePlayer(OpenedFileLog& log) : m_log(log) {}
    void playOnly(const OpenedTrack& track) override
    {
        played.append(track);
        m_log.events.append(QStringLiteral("play ") + track.id);
    }
    QList<OpenedTrack> played;

private:
    OpenedFileLog& m_log;
};

class FakeVideoSession : public OpenedFileVideoSession {
public:
    explicit FakeVideoSession(OpenedFileLog& log) : m_log(log) {}
    void open(const OpenedTrack& track) override
    {
        opened.append(track);
        m_log.events.append(QStringLiteral("video ") + track.id);
    }
    QList<OpenedTrack> opened;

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
