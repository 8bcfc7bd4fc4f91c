#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace varnel {

// Rewrites the title, artist, album and genre tags of one media file in place without
// re-encoding: ffmpeg copies every stream into a hidden file beside the source, which is read
// back whole and holding the tags asked for (OutputCheck), synced to disk and then replaces
// the source atomically. Never installs ffmpeg.
class TagEditor {
public:
    // An absent value keeps the file's tag; a present one (an empty one too) is written.
    struct TagChanges {
        std::optional<QString> title;
        std::optional<QString> artist;
        std::optional<QString> album;
        std::optional<QString> genre;

        bool isEmpty() const { return !title && !artist && !album && !genre; }
    };

    struct TagError {
        enum class Kind { Failed, ToolMissing };
        Kind kind = Kind::Failed;
        QString detail; // Failed: the tool's or the file system's text

        // "Couldn't write tags: <detail>" or the tool-missing advice.
        QString description() const;
    };

    using Completion = std::function<void(std::optional<TagError>)>;

    // Call from the main thread; ffmpeg runs on a worker and `done` runs on the main thread
    // (unless `context` is gone; the write itself still finishes). Changes with nothing in them
    // complete at once without looking for ffmpeg. On every failure (a copy that isn't whole
    // too: "No space left on device" when the disk filled; a format that keeps none or only
    // some of the tags: "This file's format can't keep the title tag.") the source is
    // untouched and no temporary file remains.
    static void write(const QString& path, const TagChanges& changes, Completion done, QObject* context = nullptr);

    // ".varnel-tag-<UUID>.<source's extension as spelt>" beside the source.
    static QString temporaryPath(const QString& source);
    // The ffmpeg arguments that copy `source` with `changes` into `temporary`. Ogg files
    // ("ogg", "oga", "opus", "spx") get each change a second time for their audio streams.
    static QStringList arguments(const QString& source, const TagChanges& changes, const QString& temporary);
};

} // namespace varnel
