#pragma once

#include "library/Track.h"
#include "mediatools/TagEditor.h"

#include <QObject>

#include <functional>
#include <optional>

namespace varnel {

class LibraryModel;

// One run of the tag sheet's Save: rewrites the tracks' files one after another with the same
// changes, and after each file has the library read it again — only a file the library holds,
// so a private file never becomes a library row. Stops at the first failure, naming the file;
// the files after it are untouched. Ends with `afterRun` (Secure Mode's rescan while the mode
// is on). Main thread only; deletes itself when done.
class TagEditRun : public QObject {
    Q_OBJECT
public:
    using Writer = std::function<void(const QString& path, const TagEditor::TagChanges& changes, TagEditor::Completion done,
                                      QObject* context)>;
    static Writer defaultWriter();

    TagEditRun(QList<Track> tracks, TagEditor::TagChanges changes, LibraryModel& library, Writer writer = defaultWriter(),
               std::function<void()> afterRun = {}, QObject* parent = nullptr);

    void start();

signals:
    // "Writing 2 of 3…" before each file.
    void progress(const QString& text);
    // Every file written: no error. Stopped: "<file name>: <description>".
    void finished(const std::optional<QString>& error);

private:
    void writeNext();
    void end(const std::optional<QString>& error);

    QList<Track> m_tracks;
    TagEditor::TagChanges m_changes;
    LibraryModel& m_library;
    Writer m_writer;
    std::function<void()> m_afterRun;
    qsizetype m_next = 0;
};

} // namespace varnel
